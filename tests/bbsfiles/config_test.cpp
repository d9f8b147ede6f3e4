/*
 * Tests opening the BBS's files against real files in a temporary tree: which config is accepted,
 * where it is looked for, what gets upgraded in it, and how node and chat files are created or
 * lengthened. Fresh builds a record, Put writes it, RunHere runs a program from inside the tree,
 * and OnDisk reads the file back, so an upgrade counts only once it has reached the disk. The last
 * two tests need no files; they check byte offsets in the record and the form of directory paths.
 */
#include "bbsfiles/config.h"

#include <gtest/gtest.h>

#include "doorkit/comm/hostservice.h"
#include "doorkit/comm/multitasker.h"
#include "tests/doorkit/files/files_fixture.h"

namespace bbs {
namespace {

using door::testing::ReadHostFile;
using door::testing::WriteHostFile;

class ConfigTest : public door::testing::FilesTest {
 protected:
  ConfigTest() { BbsFilesInit(); }

  // The upgrade steps are marked done and word6256 already has its upgraded value, so a test that
  // wants a step to run has to clear its mark first.
  ConfigRecord Fresh(const std::string& name = "Kestrune", uint16_t version = 400, uint16_t nodes = 1) {
    ConfigRecord c;
    c.Set(cfg::bbsName, name);
    c.Set(cfg::version, version);
    c.Set(cfg::thisNode, 1);
    c.Set(cfg::nodeCount, nodes);
    c.Set(cfg::word6256, 10);
    for (auto f : {cfg::stepBDone, cfg::stepCDone, cfg::stepDDone, cfg::stepEDone, cfg::stepFDone}) c.Set(f, true);
    return c;
  }
  void Put(const ConfigRecord& c, const std::string& sub = "") {
    std::string dir = sub.empty() ? dir_.host() : dir_.Host(sub);
    std::filesystem::create_directories(dir);
    WriteHostFile(dir + "/CONFIG.KR2", std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
  }
  ConfigRecord OnDisk(const std::string& sub = "") {
    ConfigRecord c;
    auto b = ReadHostFile((sub.empty() ? dir_.host() : dir_.Host(sub)) + "/CONFIG.KR2");
    EXPECT_EQ(b.size(), kConfigSize);
    // The size check above does not stop the test, so the copy is bounded by the shorter length;
    // after a short file the rest of the record stays as constructed.
    std::copy_n(b.begin(), std::min(b.size(), kConfigSize), c.bytes.begin());
    return c;
  }
  // Runs as a program with the current directory at the temporary tree.
  int RunHere(const std::function<void()>& body) {
    // The ASSERT returns from this lambda alone: if the directory change fails, body is skipped
    // and the test goes on after RunHere.
    return Run([&] {
      BbsFilesInit();
      ASSERT_EQ(pc::dos::ChDir(dir_.Dos()), 0);
      body();
    });
  }
};

TEST_F(ConfigTest, WrongSizeOrOldVersionStopsWithVersionMismatch) {
  struct Case {
    size_t size;
    uint16_t version;
    int code;
  };
  // One byte either side of the right size, then one version either side of the oldest accepted,
  // 200. Size 6857 loses the record's last byte and 6859 gains a zero.
  for (const Case& c : {Case{6857, 400, 1}, Case{6859, 400, 1}, Case{6858, 199, 1}, Case{6858, 200, 0}}) {
    screen_.clear();
    ConfigRecord rec = Fresh("Kestrune", c.version);
    std::vector<uint8_t> bytes(rec.bytes.begin(), rec.bytes.end());
    bytes.resize(c.size, 0);
    WriteHostFile(dir_.Host("CONFIG.KR2"), bytes);
    bool opened = false;
    // The body sets no exit code of its own, so a 1 has to come from a Halt inside the open. In
    // that case the assignment is never reached and opened stays false.
    int code = RunHere([&] { opened = OpenBbsFiles(kConfigFile); });
    EXPECT_EQ(code, c.code) << c.size << " " << c.version;
    if (c.code == 1) {
      EXPECT_EQ(Lines(), std::vector<std::string>{"Version mismatch -- Please run CONFIG program"});
      EXPECT_FALSE(ConfigOpen());
    } else {
      EXPECT_TRUE(opened);
      EXPECT_EQ(ConfigVersion(), 200);
      EXPECT_TRUE(Lines().empty());
    }
    CloseBbsFiles();
  }
}

TEST_F(ConfigTest, HomeDirectoryFormsAndWhenKrbbsIsConsulted) {
  // The two configs differ in their BBS name, which later tells which of them an open found.
  Put(Fresh("Here"));
  Put(Fresh("Krbbs"), "KRBBS");
  pc::dos::DosService::Of(vm_.machine())->SetEnv("KRBBS", dir_.Dos("KRBBS"));

  RunHere([&] {  // the current directory wins
    EXPECT_TRUE(OpenBbsFiles(kConfigFile));
    EXPECT_EQ(HomeDirectory(), "");
    EXPECT_EQ(Config().Get(cfg::bbsName), "Here");
    CloseBbsFiles();

    HomeDirectory() = "C:";  // stays C:, the file looked for is C:CONFIG.KR2
    EXPECT_TRUE(OpenBbsFiles(kConfigFile));
    EXPECT_EQ(HomeDirectory(), "C:");
    EXPECT_EQ(Config().Get(cfg::bbsName), "Here");
    CloseBbsFiles();

    // Given without its last backslash; the open adds it to HomeDirectory itself, not just to the
    // path it looks up.
    std::string home = dir_.Dos() + "KRBBS";
    HomeDirectory() = home;
    EXPECT_TRUE(OpenBbsFiles(kConfigFile));
    EXPECT_EQ(HomeDirectory(), home + "\\");
    EXPECT_EQ(Config().Get(cfg::bbsName), "Krbbs");
    CloseBbsFiles();
  });

  // With no config in the current directory and no home preset, the environment variable is the
  // next place to look.
  std::filesystem::remove(dir_.Host("CONFIG.KR2"));
  RunHere([&] {
    EXPECT_TRUE(OpenBbsFiles(kConfigFile));  // not here: KRBBS
    EXPECT_EQ(HomeDirectory(), dir_.Dos("KRBBS") + "\\");
    EXPECT_EQ(Config().Get(cfg::bbsName), "Krbbs");
    CloseBbsFiles();

    std::filesystem::create_directory(dir_.Host("EMPTY"));
    HomeDirectory() = dir_.Dos("EMPTY");  // preset without the file: no KRBBS
    EXPECT_FALSE(OpenBbsFiles(kConfigFile));
    EXPECT_EQ(HomeDirectory(), dir_.Dos("EMPTY") + "\\");
    EXPECT_FALSE(ConfigOpen());
  });
  // A config that is not found is reported by the return value alone, unlike one of the wrong
  // version, which prints a message.
  EXPECT_TRUE(Lines().empty());
}

TEST_F(ConfigTest, DoorsTakeMultinodeDelayMethodAndHandPortsToTheHost) {
  ConfigRecord c = Fresh("Two", 400, 2);
  c.Set(cfg::thisNode, 2);
  c.Set(cfg::delayMethod, 1);
  PortDefinition com3;
  com3.Set(portdef::driverKind, 1);
  com3.Set(portdef::baseAddress, 0x03E8);
  com3.Set(portdef::irq, 4);
  com3.Set(portdef::int14Port, 3);
  c.Set(cfg::port(3), com3);
  Put(c);
  // The host's service, left resident with its mark on 79h.
  std::vector<std::vector<uint16_t>> entries;
  // Records the calls with AL = 0Dh: BX is the port number, CX its base address, DX its IRQ, SI
  // the driver kind and DI the int 14h port. The hook and the mark are in place before the run, so
  // HostClientStart meets them, and it comes before the open that hands over the ports.
  pc::VectorHook host(vm_.machine(), 0x7E, [&](pc::Regs& r) {
    if (r.al() == 0x0D) entries.push_back({r.bx, r.cx, r.dx, r.si, r.di});
  });
  vm_.machine().SetVector(0x79, pc::FarPtr{0, 0x6B72});
  RunHere([&] {
    door::HostClientStart();
    ASSERT_TRUE(OpenBbsFiles(kConfigFile));
    // One call for each of the eight ports, in order, so entries[2] is port 3. Ports left
    // undefined are handed over too, as zeros after their number.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[2], (std::vector<uint16_t>{3, 0x03E8, 4, 1, 3}));
    EXPECT_EQ(entries[7], (std::vector<uint16_t>{8, 0, 0, 0, 0}));
    EXPECT_TRUE(IsMultinode());
    EXPECT_TRUE(door::Multinode());
    EXPECT_EQ(ThisNode(), 2);
    EXPECT_EQ(NodeCount(), 2);
    EXPECT_EQ(door::Multitasker().delayMethod, 1);
  });
}

TEST_F(ConfigTest, NodeFileIsExtendedToTheNodeCountOnly) {
  struct Case {
    uint16_t nodes;
    size_t records;
    size_t after;
  };
  // Record 0 comes before node 1's, so n nodes need n + 1 records: 3 nodes lengthen 2 records to
  // 4, and 2 nodes lengthen an empty file to 3. With 1 node, 5 records are more than enough and
  // the file is not cut.
  for (const Case& c : {Case{3, 2, 4}, Case{1, 5, 5}, Case{2, 0, 3}}) {
    ConfigRecord cfgRec = Fresh("N", 400, c.nodes);
    cfgRec.Set(cfg::dataDir, dir_.Dos("DATA\\"));
    Put(cfgRec);
    std::filesystem::create_directories(dir_.Host("DATA"));
    std::vector<uint8_t> nodes(c.records * 128, 0);
    // The values run from 1 to 251 and are never zero, so old bytes cannot pass for the zeros
    // added behind them. Records differ as well: record 0 starts with 1, record 1 with 129.
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = uint8_t(i % 251 + 1);
    WriteHostFile(dir_.Host("DATA/NODES.KR2"), nodes);
    RunHere([&] {
      ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile));
      EXPECT_EQ(NodeRecordCount(), int32_t(c.after));
      // Only a file that already had node 1's record has known bytes to compare.
      if (c.records > 1) {
        EXPECT_EQ(NodeBuffer().bytes[0], nodes[128]);  // node 1's record
      }
      CloseBbsFiles();
    });
    auto b = ReadHostFile(dir_.Host("DATA/NODES.KR2"));
    ASSERT_EQ(b.size(), c.after * 128) << c.nodes;
    EXPECT_TRUE(std::equal(nodes.begin(), nodes.end(), b.begin()));
    EXPECT_TRUE(std::all_of(b.begin() + ptrdiff_t(nodes.size()), b.end(), [](uint8_t x) { return x == 0; }));
  }
}

TEST_F(ConfigTest, NodeFileFallsBackToHomeAndChatFileIsCreated) {
  ConfigRecord c = Fresh("F", 400, 2);
  // This directory is never made, so the node file has to be found beside the config instead,
  // where it is lengthened from 1 record to 3.
  c.Set(cfg::dataDir, dir_.Dos("NOWHERE\\"));
  c.Set(cfg::chatDir, dir_.Dos("CHAT\\"));
  Put(c);
  std::filesystem::create_directory(dir_.Host("CHAT"));
  WriteHostFile(dir_.Host("NODES.KR2"), std::vector<uint8_t>(128, 0));
  RunHere([&] {
    ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile | kChatFile));
    EXPECT_TRUE(NodeFileOpen());
    EXPECT_TRUE(ChatFileOpen());
    EXPECT_EQ(ChatRecordCount(), 3);
    CloseBbsFiles();
    EXPECT_FALSE(ChatFileOpen());
  });
  EXPECT_EQ(ReadHostFile(dir_.Host("NODES.KR2")).size(), 3u * 128);
  EXPECT_EQ(ReadHostFile(dir_.Host("CHAT/CHAT.KR2")).size(), 3u * 512);

  // No node file anywhere: false, and nothing stays open.
  std::filesystem::remove(dir_.Host("NODES.KR2"));
  // The config is fine and opens on its own, so this checks that a later failure closes what was
  // opened before it.
  RunHere([&] {
    EXPECT_FALSE(OpenBbsFiles(kConfigFile | kNodeFile));
    EXPECT_FALSE(ConfigOpen());
    EXPECT_FALSE(NodeFileOpen());
  });
}

TEST_F(ConfigTest, InstallerUpgradeStepsAThroughD) {
  struct Case {
    uint8_t mask;
    int32_t lowest;
    uint8_t speedClass;
  };
  // The lowest speed goes with the lowest bit set: bit 0 gives 300, bit 1 gives 1200, and 0x30,
  // whose lowest is bit 4, gives 9600. The class goes with the highest: bit 1 gives 1, bit 2 gives
  // 2, bit 5 gives 3. An empty mask gives 0 for both.
  for (const Case& k : {Case{7, 300, 2}, Case{63, 300, 3}, Case{0, 0, 0}, Case{0x30, 9600, 3}, Case{2, 1200, 1}}) {
    ConfigRecord c = Fresh();
    c.Set(cfg::word6256, 0);
    c.Set(cfg::stepBDone, false);
    c.Set(cfg::stepCDone, false);
    c.Set(cfg::stepDDone, false);
    // Values no case expects (here 9, and below 77 and 9), so the fields pass only if the upgrade
    // overwrites them, even where the result is 0.
    c.Set(cfg::byte6307, 9);
    c.Set(cfg::modemSpeeds, k.mask);
    c.Set(cfg::lowestSpeed, 77);
    c.Set(cfg::speedClass, 9);
    Put(c);
    // The installer's profile is in force just for this open. A failed ASSERT in the lambda cannot
    // skip the line that puts the doors' profile back.
    door::SetProfile(door::InstallerProfile());
    RunHere([&] { ASSERT_TRUE(OpenBbsFiles(kConfigFile)); });
    door::SetProfile(door::StandardDoorProfile());
    ConfigRecord d = OnDisk();
    EXPECT_EQ(d.Get(cfg::word6256), 10);
    EXPECT_EQ(d.Get(cfg::byte6307), 0);
    for (auto s : {cfg::attributes5996, cfg::attributes6000, cfg::attributes6004, cfg::attributes6008})
      EXPECT_EQ(d.Get(s), door::SetRange(1, 24));
    EXPECT_TRUE(d.Get(cfg::stepBDone) && d.Get(cfg::stepCDone) && d.Get(cfg::stepDDone));
    EXPECT_EQ(d.Get(cfg::lowestSpeed), k.lowest) << int(k.mask);
    EXPECT_EQ(d.Get(cfg::speedClass), k.speedClass) << int(k.mask);
    // The doors' steps are not the installer's.
    EXPECT_EQ(d.Get(cfg::stepEDone), true);
  }
}

TEST_F(ConfigTest, DoorStepEMovesProtocolsAndStepFClearsTwoBytes) {
  ConfigRecord c = Fresh();
  c.Set(cfg::stepEDone, false);
  c.Set(cfg::stepFDone, false);
  c.Set(cfg::byte5800, 5);
  c.Set(cfg::byte5853, 6);
  c.Set(cfg::stepDDone, false);  // an installer step: the doors leave it
  // Each entry is marked three ways, by name, number and a reserved byte, to show that whole
  // entries move and not just the named fields.
  for (int k = 1; k <= 15; ++k) {
    ProtocolEntry e;
    e.Set(protocol::name, "Proto" + std::to_string(k));
    e.Set(protocol::number, uint8_t(100 + k));
    e.bytes[100] = uint8_t(k);  // reserved bytes move along
    c.Set(cfg::protocolEntry(k), e);
  }
  Put(c);
  RunHere([&] { ASSERT_TRUE(OpenBbsFiles(kConfigFile)); });
  ConfigRecord d = OnDisk();
  const char* builtIn[] = {"Xmodem", "Xmodem/CRC", "Xmodem/1K"};
  // The built-in protocols take entries 1 to 3. Their reserved byte is 0, so nothing of the
  // entries that stood there shows through.
  for (int k = 1; k <= 3; ++k) {
    ProtocolEntry e = d.Get(cfg::protocolEntry(k));
    EXPECT_EQ(e.Get(protocol::name), builtIn[k - 1]);
    EXPECT_EQ(e.Get(protocol::number), k);
    EXPECT_EQ(e.bytes[100], 0);
  }
  // Old entry k is now k + 3: entry 4 holds Proto1 with number 101, entry 15 holds Proto12 with
  // 112. Proto13 to Proto15 no longer fit and are dropped.
  for (int k = 4; k <= 15; ++k) {
    ProtocolEntry e = d.Get(cfg::protocolEntry(k));
    EXPECT_EQ(e.Get(protocol::name), "Proto" + std::to_string(k - 3)) << k;
    EXPECT_EQ(e.Get(protocol::number), 100 + k - 3);
    EXPECT_EQ(e.bytes[100], k - 3);
  }
  EXPECT_TRUE(d.Get(cfg::stepEDone));
  EXPECT_TRUE(d.Get(cfg::stepFDone));
  EXPECT_EQ(d.Get(cfg::byte5800), 0);
  EXPECT_EQ(d.Get(cfg::byte5853), 0);
  EXPECT_FALSE(d.Get(cfg::stepDDone));
  // The record in memory has the moved entries too, not only the file.
  EXPECT_EQ(Config().Get(cfg::protocolEntry(4)).Get(protocol::name), "Proto1");
}

TEST(ConfigLayout, EmbeddedRecordsSitWhereTheFileHasThem) {
  ConfigRecord c;
  PortDefinition com2;
  com2.Set(portdef::driverKind, 0);
  com2.Set(portdef::baseAddress, 0x02F8);
  com2.Set(portdef::irq, 3);
  com2.Set(portdef::int14Port, 2);
  c.Set(cfg::port(2), com2);
  // The base address is stored low byte first, so 0x02F8 becomes F8 02.
  EXPECT_EQ(c.bytes[2172 + 1], 0xF8);
  EXPECT_EQ(c.bytes[2172 + 2], 0x02);
  EXPECT_EQ(c.bytes[2172 + 3], 3);
  EXPECT_EQ(c.bytes[2172 + 5], 2);
  c.Set(cfg::colour(11), 13);
  EXPECT_EQ(c.bytes[2157], 13);
  ProtocolEntry last;
  last.Set(protocol::number, 15);
  c.Set(cfg::protocolEntry(15), last);
  // Entries are 208 bytes and numbered from 1, so entry 1 starts at 2062 + 208 = 2270 and entry 15
  // at 5182; the number is at byte 187 within an entry.
  EXPECT_EQ(c.bytes[2062 + 208 * 15 + 187], 15);
  // The last port ends where the first protocol begins.
  EXPECT_EQ(cfg::port(8).off + PortDefinition::kSize, cfg::protocolEntry(1).off);
  AccessProfile a;
  a.Set(access::name, "Validated User");
  a.Set(access::attributes, door::SetOf({1, 2, 3}));
  c.Set(cfg::validatedClass, a);
  // The name starts with its length, 14 for "Validated User". In the set, member n is bit n, so 1,
  // 2 and 3 give 2 + 4 + 8 = 0x0E.
  EXPECT_EQ(c.bytes[1211], 14);
  EXPECT_EQ(c.bytes[1211 + 23], 0x0E);
}

TEST(AddTrailingBackslashTest, Forms) {
  // The empty path and a bare drive mean a current directory; a backslash would turn them into a
  // root directory, so they stay as they are.
  for (auto [in, out] : {std::pair<std::string, std::string>{"", ""},
                         {"C:", "C:"},
                         {"C:\\KRBBS", "C:\\KRBBS\\"},
                         {"C:\\KRBBS\\", "C:\\KRBBS\\"},
                         {"DATA", "DATA\\"}}) {
    std::string p = in;
    AddTrailingBackslash(p);
    EXPECT_EQ(p, out) << in;
  }
}

}  // namespace
}  // namespace bbs
