/*
 * Checks the high-score file: its layout on disk, the order in which entries are placed, the text
 * made from an entry, and the messages with which the game ends when the file can't be used. Each
 * table holds ten places, and the file keeps the tables one after the other as records of 128
 * bytes. The usual order of calls is HiScoreInit, HiScoreOpen, reads and insertions, then
 * HiScoreClose, all inside Run, because a failed open or lock ends the program there. The file
 * code knows nothing of scores; the caller's comparison function decides which entry is better.
 */
#include "doorkit/files/hiscore.h"

#include <gtest/gtest.h>

#include "doorkit/comm/multitasker.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/datetext.h"
#include "files_fixture.h"

namespace door::testing {
namespace {

// The score is a word in the first two bytes of the game data, a layout that only this test and
// its comparison function know.
HiScoreEntry Scored(const std::string& name, uint16_t score) {
  HiScoreEntry e;
  e.name = name;
  PutWord(e.gameData.data(), 0, score);
  return e;
}
uint16_t ScoreOf(const HiScoreEntry& e) { return GetWord(e.gameData.data(), 0); }
// Must be a strict comparison: an equal entry isn't better, so a new one lands below the older
// ones with the same score.
const HiScoreBetter kHigher = [](const HiScoreEntry& a, const HiScoreEntry& b) { return ScoreOf(a) > ScoreOf(b); };

class HiScoreTest : public FilesTest {
 protected:
  std::string Program() const { return dir_.Dos("ORBFLIP.EXE"); }
  std::string File() const { return dir_.Host("ORBFLIP.HSC"); }
  // Runs `body` with an opened 3-table file.
  int WithFile(const std::function<void(HiScore&)>& body) {
    return Run(
        [&] {
          HiScore hs;
          HiScoreInit(hs, "ORBFLIP.HSC", 3);
          HiScoreOpen(hs);
          body(hs);
          HiScoreClose(hs);
        },
        Program());
  }
  // Lists the ten places as "name:score", with "-" for an empty one, so a whole table can be
  // compared in one line.
  std::vector<std::string> Names(HiScore& hs, int table) {
    std::vector<std::string> out;
    for (int p = 1; p <= 10; ++p) {
      HiScoreEntry e = HiScoreReadEntry(hs, table, p);
      out.push_back(e.empty() ? "-" : e.name + ":" + std::to_string(ScoreOf(e)));
    }
    return out;
  }
};

TEST_F(HiScoreTest, NewThreeTableFileIs3981BytesOfEmptyEntries) {
  EXPECT_EQ(WithFile([&](HiScore& hs) {
              EXPECT_EQ(hs.fileName, dir_.Dos("ORBFLIP.HSC"));
              EXPECT_EQ(hs.lastPlace, 0);
            }),
            0);
  auto bytes = ReadHostFile(File());
  ASSERT_EQ(bytes.size(), 3981u);
  RecFileHeader h = DecodeRecFileHeader(bytes.data());
  EXPECT_EQ(h.tag, 10);
  EXPECT_EQ(h.recordSize, 128);
  EXPECT_EQ(h.dataOffset, 141);
  for (size_t i = 12; i < 141; ++i) ASSERT_EQ(bytes[i], 0);
  // An empty entry is 0xFF followed by 127 zeros. The link bytes at offset 2 are zero too, unlike
  // in a freshly created record file, where they chain the free records.
  for (size_t r = 0; r < 30; ++r)
    for (size_t i = 0; i < 128; ++i) ASSERT_EQ(bytes[141 + r * 128 + i], i == 0 ? 0xFF : 0) << r << "/" << i;
  // Opening again leaves it as it is.
  EXPECT_EQ(WithFile([](HiScore&) {}), 0);
  EXPECT_EQ(ReadHostFile(File()), bytes);
}

TEST_F(HiScoreTest, InsertionKeepsOrderTiesAndTenPlaces) {
  WithFile([&](HiScore& hs) {
    EXPECT_EQ(HiScoreInsert(hs, Scored("A", 50), 2, kHigher), 1);
    // 70 beats the 50 in first place, so B goes in above A and A moves down to place 2.
    EXPECT_EQ(HiScoreInsert(hs, Scored("B", 70), 2, kHigher), 1);
    EXPECT_EQ(HiScoreInsert(hs, Scored("C", 50), 2, kHigher), 3);  // after the older 50
    EXPECT_EQ(hs.lastPlace, 3);
    EXPECT_EQ(hs.lastTable, 2);
    EXPECT_EQ(Names(hs, 2), (std::vector<std::string>{"B:70", "A:50", "C:50", "-", "-", "-", "-", "-", "-", "-"}));
    // Scores 10 to 16 come in rising order, so each new one goes in at place 4 and pushes the
    // earlier ones down. D0 with 10 ends at place 10, and the table is full.
    for (int i = 0; i < 7; ++i) HiScoreInsert(hs, Scored("D" + std::to_string(i), uint16_t(10 + i)), 2, kHigher);
    EXPECT_EQ(Names(hs, 2).back(), "D0:10");
    // The eleventh better entry pushes the tenth out.
    EXPECT_EQ(HiScoreInsert(hs, Scored("E", 60), 2, kHigher), 2);
    EXPECT_EQ(Names(hs, 2), (std::vector<std::string>{"B:70", "E:60", "A:50", "C:50", "D6:16", "D5:15", "D4:14",
                                                      "D3:13", "D2:12", "D1:11"}));
    // The neighbouring tables stay empty, so moving entries down stops at the table's own limits.
    EXPECT_EQ(Names(hs, 1), std::vector<std::string>(10, "-"));
    EXPECT_EQ(Names(hs, 3), std::vector<std::string>(10, "-"));
  });
}

TEST_F(HiScoreTest, EntryThatPlacesNowhereWritesNothingAndClearsLastPlace) {
  std::vector<uint8_t> before;
  WithFile([&](HiScore& hs) {
    // Ten equal scores fill the table in the order they came, so the last of them gets place 10.
    for (int i = 0; i < 10; ++i) HiScoreInsert(hs, Scored("F" + std::to_string(i), 100), 1, kHigher);
    EXPECT_EQ(hs.lastPlace, 10);
    before = ReadHostFile(File());
    calls_.clear();
    // 100 only ties with the tenth entry and so finds no place, just as 5 doesn't. Neither call
    // may make a DOS write, and lastPlace goes back to 0 so that it doesn't keep the 10.
    EXPECT_EQ(HiScoreInsert(hs, Scored("G", 100), 1, kHigher), 0);
    EXPECT_EQ(HiScoreInsert(hs, Scored("G", 5), 1, kHigher), 0);
    EXPECT_EQ(Calls(0x40), 0);
    EXPECT_EQ(hs.lastPlace, 0);
    // Tables outside the file are not written either.
    EXPECT_EQ(HiScoreInsert(hs, Scored("H", 999), 0, kHigher), 0);
    EXPECT_EQ(HiScoreInsert(hs, Scored("H", 999), 4, kHigher), 0);
  });
  EXPECT_EQ(ReadHostFile(File()), before);
}

TEST_F(HiScoreTest, StampTakesCallerCutTo25AndTheClock) {
  HiScoreEntry e;
  // Left over from an earlier use of the entry; the stamp has to clear the game data.
  e.gameData[5] = 9;
  pc::DosTime now;
  Run([&] {
    CallInfo().userName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    vm_.Advance(pc::sim::Seconds(90));
    // Read just before the stamp, so the expected minute comes from the same clock.
    now = pc::dos::GetTime();
    HiScoreStampEntry(e);
  });
  ASSERT_EQ(now.hour, 12);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.name, "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(e.date, (PackedDate{26, 12, 21}));
  EXPECT_EQ(e.time, (PackedTime{12, now.minute}));
  EXPECT_EQ(e.gameData[5], 0);
  uint8_t raw[128];
  e.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // a longer name is cut on disk too
  e.Encode(raw);
  // On disk the name is a length byte at 1 and up to 25 characters from 2 to 26. Hour and minute
  // follow at 27 and 28, then year, month and day at 29 to 31.
  EXPECT_EQ(raw[1], 25);
  EXPECT_EQ(raw[26], 'Y');
  EXPECT_EQ(raw[27], 12);
  EXPECT_EQ(raw[28], now.minute);
  EXPECT_EQ(raw[29], 26);
  EXPECT_EQ(raw[30], 12);
  EXPECT_EQ(raw[31], 21);
}

TEST_F(HiScoreTest, CloseOfNeverOpenedObjectDoesNothing) {
  int code = Run([&] {
    HiScore hs;
    HiScoreInit(hs, "ORBFLIP.HSC", 3);
    // HiScoreInit only prepares the object, so there is no handle to close and no file has been
    // made. The second object hasn't even been through HiScoreInit.
    HiScoreClose(hs);
    HiScore untouched;
    HiScoreClose(untouched);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Calls(0x3E), 0);
  EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(HiScoreTest, UnusableFilesEndTheGameWithCodeZeroAndOneLine) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string line;
  };
  // The DOS path the program knows, and for the sysop the host's and why.
  const std::string name = dir_.Dos("ORBFLIP.HSC");
  const std::string notScores = " (" + File() + ": not a high-score file of this game)";
  std::vector<uint8_t> good;
  WithFile([](HiScore&) {});
  good = ReadHostFile(File());
  std::vector<Case> cases = {
      {"truncated", [&] { WriteHostFile(File(), std::vector<uint8_t>(good.begin(), good.begin() + 2000)); },
       "Error opening " + name + notScores},
      {"record size 64",
       [&] {
         auto b = good;
         // Bytes 2 and 3 of the header hold the record size. The rest stays valid, so this value
         // alone must make the open fail.
         PutWord(b.data(), 2, 64);
         WriteHostFile(File(), b);
       },
       "Error opening " + name + notScores},
      {"garbage header", [&] { WriteHostFile(File(), std::vector<uint8_t>(3981, 0xEE)); },
       "Error opening " + name + notScores},
      // A directory of that name counts as existing (any attribute).
      {"directory in the way", [&] { std::filesystem::create_directory(File()); },
       "Error opening " + name + " (" + File() + ": Is a directory)"},
  };
  for (const Case& c : cases) {
    screen_.clear();
    std::error_code ec;
    // The case before may have left a file or a directory under this name, and remove_all deals
    // with both; the error code form keeps it from throwing.
    std::filesystem::remove_all(File(), ec);
    c.prepare();
    auto before = std::filesystem::is_regular_file(File()) ? ReadHostFile(File()) : std::vector<uint8_t>{};
    bool reached = false;
    int code = WithFile([&](HiScore&) { reached = true; });
    // An unusable file ends the game with code 0, not with the 2 of a read or write error, so the
    // printed line is the only sign of it.
    EXPECT_EQ(code, 0) << c.what;
    EXPECT_FALSE(reached) << c.what;
    EXPECT_EQ(Lines(), std::vector<std::string>{c.line}) << c.what;
    if (!before.empty()) {
      // A file that was refused must not be repaired or made afresh; its bytes stay as they were.
      EXPECT_EQ(ReadHostFile(File()), before) << c.what;
    }
  }
}

// Another node (of an older version) still writing its new file: the open
// waits for the whole file rather than failing; a file of no bytes is made
// afresh; no temporary file stays behind.
TEST_F(HiScoreTest, AFileStillBeingWrittenIsWaitedForAndAnEmptyOneRemade) {
  WithFile([](HiScore&) {});
  const std::vector<uint8_t> good = ReadHostFile(File());
  // Two different rules: a file with a header but no records is waited for, while one of 0 bytes
  // is made new by the open itself.
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "0 bytes" : "header only");
    screen_.clear();
    WriteHostFile(File(), std::vector<uint8_t>(good.begin(), good.begin() + (empty ? 0 : 12)));
    uint32_t waited = 0;
    bool reached = false;
    const int code = Run(
        [&] {
          pc::Registration done;
          if (!empty)
            done = pc::M().ScheduleAt(pc::M().Now() + pc::sim::Seconds(1), [&] { WriteHostFile(File(), good); });
          const uint32_t before = BiosTickCount();
          HiScore hs;
          HiScoreInit(hs, "ORBFLIP.HSC", 3);
          HiScoreOpen(hs);
          waited = TicksBetween(before, BiosTickCount());
          reached = HiScoreReadEntry(hs, 1, 1).empty();
          HiScoreClose(hs);
        },
        Program());
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(reached);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(ReadHostFile(File()), good);
    if (!empty) {
      EXPECT_GE(waited, 18u);  // at least two tries 9 ticks apart
    }
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(File()).parent_path()))
      files += e.path().filename() != "ORBFLIP.HSC";
    EXPECT_EQ(files, 0u);
  }
}

TEST_F(HiScoreTest, GarbageEntriesNeverCrashAndAreReplacedInPlace) {
  WithFile([](HiScore&) {});
  auto b = ReadHostFile(File());
  // Table 1 place 1: used, a name length of 200 and random bytes.
  uint8_t* p = b.data() + 141;
  // The multiplication only gives a fixed pattern, the same in each run. Bytes 0 and 1 are then
  // set to make the entry count as used and its name length exceed the field.
  for (int i = 0; i < 128; ++i) p[i] = uint8_t(i * 37 + 11);
  p[0] = 0;
  p[1] = 200;
  WriteHostFile(File(), b);
  WithFile([&](HiScore& hs) {
    HiScoreEntry e = HiScoreReadEntry(hs, 1, 1);
    // The stored length of 200 is cut to the 25 characters of the field, so nothing beyond the
    // name is taken into it.
    EXPECT_EQ(e.name.size(), 25u);
    // The columns add up to 44: name 25, a space, date 8, a comma and space, time 8.
    EXPECT_EQ(HiScoreFormatName(e).size(), 25u + 1 + 8 + 2 + 8);
    // The damaged entry still takes part in the comparison and beats a score of 1, so N goes below
    // it.
    EXPECT_EQ(HiScoreInsert(hs, Scored("N", 1), 1, kHigher), 2);
    // Reading from a table the file doesn't have gives an empty entry.
    EXPECT_TRUE(HiScoreReadEntry(hs, 9, 1).empty());
  });
}

TEST_F(HiScoreTest, FileThatCannotBeCreatedEndsWithCreatingMessage) {
  // No directory GONE has been made, so the file, which belongs beside the program, can't be
  // created.
  const std::string program = dir_.Dos("GONE\\ORBFLIP.EXE");
  bool reached = false;
  int code = Run(
      [&] {
        HiScore hs;
        HiScoreInit(hs, "ORBFLIP.HSC", 3);
        HiScoreOpen(hs);
        reached = true;
      },
      program);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(reached);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Error creating " + dir_.Dos("GONE\\ORBFLIP.HSC") + " (" +
                                              dir_.Host("GONE/ORBFLIP.HSC") + ": No such directory)"});
}

TEST_F(HiScoreTest, LockThatCannotBeHadEndsWithLockingMessage) {
  WithFile([](HiScore&) {});
  int code = Run(
      [&] {
        SetMultinode(true);
        HiScore hs;
        HiScoreInit(hs, "ORBFLIP.HSC", 3);
        HiScoreOpen(hs);
        uint16_t other = 0;
        ASSERT_EQ(pc::dos::Open(hs.fileName, kSharedOpenMode, other), 0);
        // Holds the header region through a second handle for the rest of the run, so the tries
        // made by the insertion run out.
        ASSERT_EQ(pc::dos::Lock(other, 0, 12), 0);
        HiScoreInsert(hs, Scored("L", 1), 1, kHigher);
        ADD_FAILURE() << "insert returned";
      },
      Program());
  EXPECT_EQ(code, 0);
  const std::string name = dir_.Dos("ORBFLIP.HSC");
  // Two layers report: the record file prints the LOCK line when its tries are used up, and the
  // high-score code then names the file and ends the game with code 0.
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"LOCK Error 33 on file " + name,
                                      "Error locking " + name + " (" + File() + ": locked by another program)"}));
}

TEST(HiScoreFormat, CommonColumnsAndNameSafety) {
  pc::sim::VirtualMachine vm;
  ResetCallInfo();
  HiScoreEntry e;
  e.name = "Bob";
  e.date = PackedDate{94, 3, 7};
  e.time = PackedTime{0, 5};
  const std::string pad22(22, ' ');
  // Short names are filled up to 25 columns. The date takes 8, with a space in place of a leading
  // zero in the month, and so does the time; hour 0 shows as 12 am.
  EXPECT_EQ(HiScoreFormatName(e), "Bob" + pad22 + "  3-07-94, 12:05 am");
  e.time = PackedTime{13, 30};
  EXPECT_EQ(HiScoreFormatName(e), "Bob" + pad22 + "  3-07-94,  1:30 pm");
  // Control characters (ESC, BEL, DEL) show as dots.
  e.name = std::string("a\x1b[2J\x07|!\\\x7f", 10);
  e.date = PackedDate{5, 12, 25};
  EXPECT_EQ(HiScoreFormatName(e), "a.[2J.|!\\." + std::string(15, ' ') + " 12-25-05,  1:30 pm");
}

TEST(DateTextTest, TwelveHourClockAndMonthFirstOutsideTheHost) {
  pc::sim::VirtualMachine vm;
  ResetCallInfo();
  EXPECT_EQ(DateText({94, 3, 7}), " 3-07-94");
  EXPECT_EQ(DateText({93, 12, 25}), "12-25-93");
  EXPECT_EQ(DateText({0, 1, 1}), " 1-01-00");
  // The low byte is the hour and the high byte the minute: 0x1E0D is minute 30 of hour 13, so 1:30
  // pm, and 0x000C is noon, which counts as pm.
  EXPECT_EQ(TimeText(0x0500), "12:05 am");
  EXPECT_EQ(TimeText(0x1E0D), " 1:30 pm");
  EXPECT_EQ(TimeText(0x000C), "12:00 pm");
  EXPECT_EQ(TimeText(0x3B0B), "11:59 am");
}

}  // namespace
}  // namespace door::testing
