// The data files a new BBS starts with, byte by byte, and read back the way
// the games open them.
#include "install/datafiles.h"

#include <gtest/gtest.h>

#include "bbsfiles/config.h"
#include "bbsfiles/tree.h"
#include "doorkit/files/fileshare.h"
#include "install/directories.h"
#include "tests/install/install_fixture.h"

namespace install {
namespace {

using namespace install::testing;
using namespace bbs;

class DataFilesTest : public InstallTest {
 protected:
  // Writes the files into C:\BBS (created) from `a`; what was left out.
  std::vector<Skipped> Write(const DataFileAnswers& a, const std::string& dir = "C:\\BBS") {
    std::vector<Skipped> skipped;
    EXPECT_EQ(RunInstaller("A:\\INSTALL.EXE", {},
                           [&] {
                             door::FileShareInit();
                             BbsFilesInit();
                             ASSERT_TRUE(EnterOrCreateDirectory(dir));
                             skipped = WriteDataFiles(a);
                           }),
              0);
    return skipped;
  }
  static DataFileAnswers Answers(bool fast = false, std::string subs = "C:\\BBS\\SUBS\\") {
    DataFileAnswers a;
    a.bbsName = "Night Owl";
    a.commPort = 2;
    a.multitasker = true;
    a.highSpeedModem = fast;
    a.subboardDirectory = std::move(subs);
    return a;
  }
  // The record n of a container file.
  static std::vector<uint8_t> Record(const std::vector<uint8_t>& file, int n) {
    const int32_t size = W(file, 2), first = L(file, 4);
    const size_t at = size_t(first + (n - 1) * size);
    if (file.size() < at + size_t(size)) return {};
    return std::vector<uint8_t>(file.begin() + long(at), file.begin() + long(at) + size);
  }
};

struct Expect {
  size_t offset;
  int width;  // 1, 2, 4 bytes
  int32_t value;
};

int32_t Value(const std::vector<uint8_t>& b, const Expect& e) {
  return e.width == 1 ? b[e.offset] : e.width == 2 ? W(b, e.offset) : L(b, e.offset);
}

TEST_F(DataFilesTest, FreshSetHasEveryFileAtItsSizeWithItsHeaders) {
  Write(Answers());
  struct File {
    const char* name;
    size_t size;
    int recordSize, dataOffset, freeHead;  // 0: not a container
  };
  for (const File& f : {
           File{"BBS/CONFIG.KR2", 6858, 0, 0, 0},
           File{"BBS/NODES.KR2", 128, 0, 0, 0},
           File{"BBS/LOG.KR2", 827, 0, 0, 0},
           // 75 records allocated: the free chain grew four times by 16.
           File{"BBS/QUOTES.KR2", 12 + 16 + 80 * 128, 128, 28, 76},
           File{"BBS/USER.KR2", 12 + 128 + 16 * 256, 256, 140, 3},
           File{"BBS/SUBBOARD.KR2", 12 + 129 + 16 * 160, 160, 141, 4},
           File{"BBS/FILEDIR.KR2", 12 + 129 + 16 * 160, 160, 141, 2},
           File{"BBS/SUBS/MAIL.HDR", 12 + 8320 + 16 * 256, 256, 8332, 1},
           File{"BBS/SUBS/BULLETIN.MSG", 12 + 128 + 16 * 256, 256, 140, 1},
           File{"BBS/SUBS/GENERAL.MBR", 12 + 129 + 16 * 128, 128, 141, 1},
           File{"BBS/UPLOADS/UPLOADS.KR2", 12 + 256 + 16 * 256, 256, 268, 1},
       }) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> b = Bytes("c", f.name);
    EXPECT_EQ(b.size(), f.size);
    if (f.recordSize == 0 || b.size() < 12) continue;
    EXPECT_EQ(W(b, 0), 10);
    EXPECT_EQ(W(b, 2), f.recordSize);
    EXPECT_EQ(L(b, 4), f.dataOffset);
    EXPECT_EQ(L(b, 8), f.freeHead);
  }
  for (const char* stem : {"MAIL", "BULLETIN", "GENERAL"})
    for (const char* ext : {".HDR", ".MSG", ".MBR"}) EXPECT_TRUE(Exists("c", std::string("BBS/SUBS/") + stem + ext));
}

TEST_F(DataFilesTest, ConfigurationHoldsTheInstallerValuesForBothModems) {
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "high speed" : "standard");
    Write(Answers(fast));
    const std::vector<uint8_t> c = Bytes("c", "BBS/CONFIG.KR2");
    ASSERT_EQ(c.size(), kConfigSize);
    EXPECT_EQ(S(c, 0, 30), "Night Owl");
    EXPECT_EQ(S(c, 63, 45), "C:\\BBS\\");
    EXPECT_EQ(S(c, 109, 45), "");
    EXPECT_EQ(S(c, 155, 45), "C:\\BBS\\");
    EXPECT_EQ(S(c, 201, 45), "C:\\BBS\\");
    EXPECT_EQ(S(c, 247, 45), "C:\\BBS\\TEXT\\");
    EXPECT_EQ(S(c, 385, 45), "ACTIVITY.LOG");
    EXPECT_EQ(S(c, 431, 45), "FILES.LOG");
    EXPECT_EQ(S(c, 477, 45), "KRBBS.LOG");
    EXPECT_EQ(S(c, 711, 45), fast ? "ATH0M0&C1&D2&K3S0=1!" : "ATH0M0&C1&D2S0=1!");
    EXPECT_EQ(S(c, 757, 45), "ATH1!");
    EXPECT_EQ(S(c, 5930, 45), "C:\\BBS\\MENU\\");
    for (const Expect& e : {
             Expect{57, 2, 1},
             {59, 2, 1},
             {61, 2, 400},
             {616, 4, 1},
             {689, 1, 0},
             {690, 1, 0},
             {693, 1, 1},
             {697, 1, 1},
             {702, 1, 1},
             {707, 1, 2},
             {709, 1, 2},
             {710, 1, fast ? 63 : 7},
             {803, 2, 32},
             {805, 1, 1},
             {806, 1, 1},
             {807, 1, fast ? 1 : 0},
             {808, 1, fast ? 8 : 0},
             {809, 1, 0},
             {810, 1, 0},  // a multitasker is in use
             {811, 1, 0},
             {812, 1, 0},
             {813, 1, 1},
             {816, 1, 2},
             {1167, 1, 5},
             {1168, 1, 0},
             {1170, 1, 1},
             {5996, 4, 0},
             {6008, 4, 0},
             {6158, 1, 1},
             {6256, 2, 0},
             {6258, 1, 0},
             {6309, 1, 0},
             {6312, 4, 0},
             {6316, 4, 2400},
             {6320, 1, fast ? 3 : 2},
             {6853, 1, 0},
             {6854, 1, 0},
             {6855, 1, 0},
             {6856, 1, 1},
             {6857, 1, 1},
             // The user classes.
             {1172 + 23, 4, 0x2},
             {1172 + 27, 2, 2},
             {1172 + 31, 1, 3},
             {1172 + 32, 2, 30},
             {1172 + 34, 2, 30},
             {1211 + 23, 4, 0xE},
             {1211 + 27, 2, 5},
             {1211 + 29, 2, 5},
             {1211 + 32, 2, 45},
             {1211 + 34, 2, 30},
             // COM1 and COM4, port 5 empty.
             {2158, 1, 0},
             {2159, 2, 0x3F8},
             {2161, 2, 4},
             {2163, 1, 1},
             {2200 + 1, 2, 0x2E8},
             {2200 + 3, 2, 3},
             {2200 + 5, 1, 4},
             {2214 + 1, 2, 0},
             // Protocol 4 and 5.
             {2062 + 208 * 4 + 187, 1, 4},
             {2062 + 208 * 5 + 187, 1, 0},
         }) {
      SCOPED_TRACE(e.offset);
      EXPECT_EQ(Value(c, e), e.value);
    }
    EXPECT_EQ(S(c, 1172, 20), "New User");
    EXPECT_EQ(S(c, 1211, 20), "Validated User");
    EXPECT_EQ(S(c, 2062 + 208, 40), "Xmodem");
    EXPECT_EQ(S(c, 2062 + 208 * 4, 40), "Zmodem");
    const std::vector<uint8_t> colours(c.begin() + 2147, c.begin() + 2158);
    EXPECT_EQ(colours, (std::vector<uint8_t>{3, 15, 1, 5, 14, 15, 2, 4, 9, 5, 13}));
  }
}

TEST_F(DataFilesTest, NodeLogQuotesAndUsers) {
  Write(Answers());
  const std::vector<uint8_t> n = Bytes("c", "BBS/NODES.KR2");
  ASSERT_EQ(n.size(), 128u);
  EXPECT_EQ(W(n, 4), 1);
  EXPECT_EQ(S(n, 8, 72), "Welcome to Kestrune!");
  EXPECT_EQ(n[111], 0);

  // 75 entries of (1, 0, 0, 12:00, 26-12-21).
  const std::vector<uint8_t> l = Bytes("c", "BBS/LOG.KR2");
  ASSERT_EQ(l.size(), 827u);
  EXPECT_EQ(W(l, 0), 1);
  for (int k = 1; k <= 75; ++k) {
    const size_t at = 2 + 11 * size_t(k - 1);
    EXPECT_EQ(std::vector<uint8_t>(l.begin() + long(at), l.begin() + long(at) + 11),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 12, 0, 26, 12, 21}))
        << k;
  }

  const std::vector<uint8_t> q = Bytes("c", "BBS/QUOTES.KR2");
  EXPECT_EQ(std::vector<uint8_t>(q.begin() + 12, q.begin() + 28),
            (std::vector<uint8_t>{1, 0, 0, 0, 75, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const std::vector<uint8_t> q1 = Record(q, 1);
  EXPECT_EQ(q1[0], 0);
  EXPECT_EQ(S(q1, 1, 25), kQuoteAuthor);
  EXPECT_EQ(S(q1, 27, 72), "Welcome to Kestrune!");
  EXPECT_EQ(std::vector<uint8_t>(q1.begin() + 100, q1.begin() + 105), (std::vector<uint8_t>{12, 0, 26, 12, 21}));
  EXPECT_EQ(Record(q, 75), std::vector<uint8_t>(128, 0));
  EXPECT_EQ(Record(q, 76)[0], 0xFF);  // the first free one

  const std::vector<uint8_t> u = Bytes("c", "BBS/USER.KR2");
  EXPECT_EQ(L(u, 12), 1);  // root
  EXPECT_EQ(L(u, 20), 2);  // two users
  const std::vector<uint8_t> sysop = Record(u, 1), guest = Record(u, 2);
  EXPECT_EQ(S(sysop, 17, 25), "SYSOP");
  EXPECT_EQ(L(sysop, 1), 2);  // GUEST to the left
  EXPECT_EQ(L(sysop, 5), 0);
  EXPECT_EQ(S(guest, 17, 25), "GUEST");
  EXPECT_EQ(L(guest, 1), 0);
  EXPECT_EQ(L(guest, 5), 0);
  struct UserExpect {
    size_t offset;
    int width;
    int32_t sysop, guest;
  };
  for (const UserExpect& e : {UserExpect{0, 1, 0, 0},
                              {72, 2, 414, 392},
                              {74, 1, 26, 26},
                              {75, 1, 12, 12},
                              {76, 1, 21, 21},
                              {77, 1, 26, 26},
                              {79, 1, 21, 21},
                              {199, 1, 24, 24},
                              {200, 1, 1, 1},
                              {201, 1, 0, 0},
                              {202, 4, 0x1FFFFFE, 0},
                              {206, 2, 255, 0},
                              {208, 2, 255, 0},
                              {210, 1, 0, 0},
                              {211, 2, 1440, 30},
                              {213, 2, 1440, 30}}) {
    SCOPED_TRACE(e.offset);
    EXPECT_EQ(Value(sysop, {e.offset, e.width, 0}), e.sysop);
    EXPECT_EQ(Value(guest, {e.offset, e.width, 0}), e.guest);
  }
  EXPECT_EQ(S(sysop, 86, 20), "");
  EXPECT_EQ(S(guest, 86, 20), "Anytown, USA");
  EXPECT_EQ(S(guest, 107, 15), "IBM PS/2");
}

TEST_F(DataFilesTest, SubboardTreeMessageBasesAndUploadArea) {
  Write(Answers());
  const std::vector<uint8_t> list = Bytes("c", "BBS/SUBBOARD.KR2");
  EXPECT_EQ(L(list, 12), 1);  // MAIL is the root
  EXPECT_EQ(L(list, 20), 3);
  struct Node {
    int record;
    const char* stem;
    int left, right;
    const char* description;
    int word0, flag, byte112;
  };
  for (const Node& n :
       {Node{1, "MAIL", 2, 0, "System Mail", 254, 0, 0}, Node{2, "BULLETIN", 0, 3, "System Bulletins", 254, 0, 0},
        Node{3, "GENERAL", 0, 0, "General Messages", 0, 0, 1}}) {
    SCOPED_TRACE(n.stem);
    const std::vector<uint8_t> r = Record(list, n.record);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(L(r, 1), n.left);
    EXPECT_EQ(L(r, 5), n.right);
    EXPECT_EQ(S(r, 17, 8), n.stem);
    EXPECT_EQ(S(r, 26, 40), "C:\\BBS\\SUBS\\");
    EXPECT_EQ(S(r, 67, 40), n.description);
    EXPECT_EQ(W(r, 108), n.word0);
    EXPECT_EQ(r[140], n.flag);
    EXPECT_EQ(r[145], n.byte112);

    const std::vector<uint8_t> hdr = Bytes("c", std::string("BBS/SUBS/") + n.stem + ".HDR");
    ASSERT_GT(hdr.size(), 12u + 8320u);
    EXPECT_EQ(W(hdr, 12), n.word0);
    EXPECT_EQ(S(hdr, 12 + 6, 40), n.description);
    EXPECT_EQ(hdr[12 + 82], 1);
    EXPECT_EQ(hdr[12 + 112], n.byte112);
    EXPECT_EQ(std::vector<uint8_t>(hdr.begin() + 12 + 128, hdr.begin() + 12 + 8320), std::vector<uint8_t>(8192, 0));
  }
  const std::vector<uint8_t> mail = Bytes("c", "BBS/SUBS/MAIL.HDR");
  EXPECT_EQ(W(mail, 12 + 73), 32767);
  EXPECT_EQ(W(mail, 12 + 77), 400);
  const std::vector<uint8_t> bulletin = Bytes("c", "BBS/SUBS/BULLETIN.HDR");
  EXPECT_EQ(W(bulletin, 12 + 73), 15);
  EXPECT_EQ(bulletin[12 + 81], 1);

  const std::vector<uint8_t> dirs = Bytes("c", "BBS/FILEDIR.KR2");
  EXPECT_EQ(L(dirs, 12), 1);
  const std::vector<uint8_t> up = Record(dirs, 1);
  EXPECT_EQ(S(up, 17, 8), "UPLOADS");
  EXPECT_EQ(S(up, 26, 40), "C:\\BBS\\UPLOADS\\");
  EXPECT_EQ(S(up, 67, 40), "New Uploads");
  EXPECT_EQ(S(up, 114, 38), "C:\\BBS\\UPLOADS\\");
  EXPECT_EQ(W(up, 155), 100);
  EXPECT_EQ(W(up, 157), 10);
  const std::vector<uint8_t> area = Bytes("c", "BBS/UPLOADS/UPLOADS.KR2");
  EXPECT_EQ(S(area, 12 + 17, 40), "New Uploads");
  EXPECT_EQ(S(area, 12 + 85, 45), "C:\\BBS\\UPLOADS\\");
  EXPECT_EQ(W(area, 12 + 136), 100);
  EXPECT_EQ(W(area, 12 + 140), 10);
}

TEST_F(DataFilesTest, GamesOpenTheNewSetAndFindTheSysop) {
  Write(Answers());
  EXPECT_EQ(RunAsGame("C:\\BBS\\",
                      [] {
                        ASSERT_EQ(ChangeDirectory("C:\\BBS"), 0);
                        ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile | kChatFile));
                        EXPECT_EQ(ConfigVersion(), 400);
                        EXPECT_EQ(NodeCount(), 1);
                        EXPECT_FALSE(IsMultinode());
                        EXPECT_EQ(Config().Get(cfg::bbsName), "Night Owl");
                        EXPECT_EQ(NodeBuffer().Get(node::welcome), "");  // record 1, the node's own
                        EXPECT_EQ(NodeRecordCount(), 2);
                        CloseBbsFiles();
                        door::RecFile users;
                        door::RecFileAssign(users, "C:\\BBS\\USER.KR2");
                        ASSERT_TRUE(door::RecFileOpen(users));
                        UserRecord key;
                        key.Set(user::name, "GUEST");
                        TreeFindResult found = TreeFind(users, key.bytes, KeyOrder(kUserNameMax));
                        EXPECT_EQ(found.order, kEqual);
                        EXPECT_EQ(found.last, 2);
                        door::RecFileClose(users);
                      }),
            0);
  // Opening did not change the configuration: the doors' upgrade steps
  // were done by the installer.
  EXPECT_EQ(Bytes("c", "BBS/CONFIG.KR2")[6857], 1);
  EXPECT_EQ(Bytes("c", "BBS/NODES.KR2").size(), 256u);
}

TEST_F(DataFilesTest, AConfigurationThatCannotBeCreatedEndsWithItsErrorCode) {
  std::filesystem::create_directories(Host("c", "BBS/CONFIG.KR2"));
  const int code = RunInstaller("A:\\INSTALL.EXE", {}, [&] {
    door::FileShareInit();
    BbsFilesInit();
    ASSERT_EQ(ChangeDirectory("C:\\BBS"), 0);
    WriteDataFiles(Answers());
  });
  EXPECT_EQ(code, pc::dos::kAccessDenied);
  EXPECT_NE(std::find(lines_.begin(), lines_.end(), "I/O Error Code = 5"), lines_.end());
  EXPECT_FALSE(Exists("c", "BBS/USER.KR2"));
}

// What survives in a destination that already holds some of the files.
TEST_F(DataFilesTest, ExistingListsAreKeptAndCompleted) {
  struct Case {
    const char* name;
    std::function<void()> before;
    std::string subs;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"only FILEDIR.KR2, without UPLOADS",
       [&] {
         std::filesystem::create_directories(Host("c", "BBS"));
         // A file list holding one other area.
         ASSERT_EQ(
             RunInstaller("A:\\INSTALL.EXE", {},
                          [] {
                            door::FileShareInit();
                            door::RecFile f;
                            ASSERT_TRUE(CreateRecordFile(f, "C:\\BBS\\FILEDIR.KR2", kAreaRecordSize, kAreaHeaderArea));
                            FileAreaRecord r;
                            r.Set(area::stem, "GAMES");
                            TreeInsert(f, r.bytes, 0, KeyOrder(8));
                            door::RecFileClose(f);
                          }),
             0);
       },
       "C:\\BBS\\SUBS\\",
       [&] {
         const std::vector<uint8_t> dirs = Bytes("c", "BBS/FILEDIR.KR2");
         EXPECT_EQ(L(dirs, 20), 2);
         EXPECT_EQ(S(Record(dirs, 1), 17, 8), "GAMES");
         EXPECT_EQ(S(Record(dirs, 2), 17, 8), "UPLOADS");
         EXPECT_EQ(L(Record(dirs, 1), 1), 0);
         EXPECT_EQ(L(Record(dirs, 1), 5), 2);
         EXPECT_EQ(L(Bytes("c", "BBS/SUBBOARD.KR2"), 20), 3);
         EXPECT_EQ(Bytes("c", "BBS/USER.KR2").size(), 4236u);
       }},
      {"only SUBBOARD.KR2, no message bases",
       [&] {
         ASSERT_EQ(
             RunInstaller("A:\\INSTALL.EXE", {},
                          [] {
                            door::FileShareInit();
                            ASSERT_TRUE(EnterOrCreateDirectory("C:\\BBS"));
                            door::RecFile f;
                            ASSERT_TRUE(CreateRecordFile(f, "C:\\BBS\\SUBBOARD.KR2", kAreaRecordSize, kAreaHeaderArea));
                            door::RecFileClose(f);
                          }),
             0);
       },
       "C:\\BBS\\SUBS\\",
       [&] {
         EXPECT_EQ(L(Bytes("c", "BBS/SUBBOARD.KR2"), 20), 0);
         EXPECT_FALSE(Exists("c", "BBS/SUBS/MAIL.HDR"));
         EXPECT_EQ(L(Bytes("c", "BBS/FILEDIR.KR2"), 20), 1);
       }},
      {"the subboard directory exists already", [&] { std::filesystem::create_directories(Host("c", "MSGS")); },
       "C:\\MSGS\\",
       [&] {
         EXPECT_TRUE(Exists("c", "MSGS/GENERAL.HDR"));
         EXPECT_EQ(S(Record(Bytes("c", "BBS/SUBBOARD.KR2"), 3), 26, 40), "C:\\MSGS\\");
       }},
      {"MAIL.MSG cannot be created: MAIL.HDR keeps its header, MAIL is not listed",
       [&] { std::filesystem::create_directories(Host("c", "BBS/SUBS/MAIL.MSG")); }, "C:\\BBS\\SUBS\\",
       [&] {
         const std::vector<uint8_t> hdr = Bytes("c", "BBS/SUBS/MAIL.HDR");
         ASSERT_GT(hdr.size(), 12u + 128u);
         EXPECT_EQ(W(hdr, 12), 254);
         EXPECT_EQ(S(hdr, 12 + 6, 40), "System Mail");
         EXPECT_EQ(W(hdr, 12 + 73), 32767);
         const std::vector<uint8_t> list = Bytes("c", "BBS/SUBBOARD.KR2");
         EXPECT_EQ(L(list, 20), 2);
         EXPECT_EQ(S(Record(list, 1), 17, 8), "BULLETIN");
         EXPECT_EQ(S(Record(list, 2), 17, 8), "GENERAL");
       }},
      {"an empty subboard answer", [] {}, "",
       [&] {
         EXPECT_TRUE(Exists("c", "BBS/MAIL.HDR"));
         EXPECT_TRUE(Exists("c", "BBS/BULLETIN.MBR"));
         EXPECT_EQ(S(Record(Bytes("c", "BBS/SUBBOARD.KR2"), 1), 26, 40), "C:\\BBS\\");
       }},
      {"a second run over the first",
       [&] {
         Write(Answers());
         Put("c", "BBS/SUBS/MAIL.HDR", std::string(Bytes("c", "BBS/SUBS/MAIL.HDR").size(), '\0'));
       },
       "C:\\BBS\\SUBS\\",
       [&] {
         // The lists keep their three and one records; nothing is doubled.
         EXPECT_EQ(L(Bytes("c", "BBS/SUBBOARD.KR2"), 20), 3);
         EXPECT_EQ(L(Bytes("c", "BBS/FILEDIR.KR2"), 20), 1);
         EXPECT_EQ(L(Bytes("c", "BBS/USER.KR2"), 20), 2);
         // The existing message base was not recreated.
         EXPECT_EQ(W(Bytes("c", "BBS/SUBS/MAIL.HDR"), 0), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Host("c"));
    std::filesystem::create_directories(Host("c"));
    c.before();
    Write(Answers(false, c.subs));
    c.check();
  }
}

// Areas whose files cannot be made, or are there but are no such files,
// are left out and said; an existing file is never made anew.
TEST_F(DataFilesTest, AreasThatCannotBeMadeAreReportedAndExistingFilesKept) {
  struct Case {
    const char* name;
    std::function<void()> before;
    std::vector<std::pair<std::string, std::string>> skipped;  // file, problem
    const char* kept;                                          // below C:, unchanged
  };
  const std::vector<Case> cases = {
      {"MAIL.MSG is a directory",
       [&] { std::filesystem::create_directories(Host("c", "BBS/SUBS/MAIL.MSG")); },
       {{"C:\\BBS\\SUBS\\MAIL.MSG", "could not be created"}},
       nullptr},
      {"GENERAL.HDR holds something else",
       [&] { Put("c", "BBS/SUBS/GENERAL.HDR", "not a message base"); },
       {{"C:\\BBS\\SUBS\\GENERAL.HDR", "is not a message base"}},
       "BBS/SUBS/GENERAL.HDR"},
      {"UPLOADS.Kr2 holds something else",
       [&] { Put("c", "BBS/UPLOADS/UPLOADS.KR2", "x"); },
       {{"C:\\BBS\\UPLOADS\\UPLOADS.Kr2", "is not a file area"}},
       "BBS/UPLOADS/UPLOADS.KR2"},
      {"nothing in the way", [] {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Host("c"));
    std::filesystem::create_directories(Host("c"));
    c.before();
    const std::vector<uint8_t> before = c.kept ? Bytes("c", c.kept) : std::vector<uint8_t>{};
    const std::vector<Skipped> skipped = Write(Answers());
    std::vector<std::pair<std::string, std::string>> got;
    for (const Skipped& k : skipped) got.emplace_back(k.file, k.problem);
    EXPECT_EQ(got, c.skipped);
    if (c.kept) {
      EXPECT_EQ(Bytes("c", c.kept), before);
    }
  }
  // What the closing screen makes of one.
  EXPECT_EQ((Skipped{"C:\\BBS\\SUBS\\MAIL.MSG", "could not be created", "The subboard MAIL was not added"}.Summary()),
            "The subboard MAIL was not added (MAIL.MSG could not be created).");
}

}  // namespace
}  // namespace install
