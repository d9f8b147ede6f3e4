/*
 * Writes DOOR.SYS, PCBOARD.SYS and DOOR32.SYS files into a temporary directory, runs a door on a
 * virtual machine that sees it as drive D:, and checks the call record that the readers leave
 * behind. Each run parses the command line first and then calls the reader, because options given
 * there win over the file. The record is global, so the helpers copy it into a result together
 * with the exit code and the console lines. Most tests are tables whose expected values default to
 * those of an unchanged file, so a case names only what differs.
 */
#include "doorkit/startup/dropfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cmdline_fixture.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/cmdline.h"
#include "doorkit/startup/profile.h"
#include "pc/machine/machine.h"

namespace door {
namespace {

using testing::DoorRun;

// A host directory that is drive D: of the virtual machine.
class DropDir {
 public:
  // mkdtemp writes the name it chose over the X characters, so the template must be a writable
  // array and not a string literal.
  DropDir() {
    char tmpl[] = "/tmp/kr-dropfile-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~DropDir() { std::filesystem::remove_all(dir_); }
  // Replaces any earlier file of that name. Binary mode keeps CR LF and odd bytes as given, and
  // the temporary stream is closed at the end of the statement, before a door can read the file.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  const std::string& path() const { return dir_; }
  pc::sim::SimConfig Config() const {
    pc::sim::SimConfig cfg;
    // Drive C: is the root of the real file system and D: the temporary directory, so the object
    // must outlive each run that uses this configuration.
    cfg.settings["KRPC_DRIVES"] = "C=/;D=" + dir_;
    return cfg;
  }

 private:
  std::string dir_;
};

// A DOOR.SYS of 20 lines (CR LF), with some lines replaced.
std::string DoorSys(const std::map<int, std::string>& lines) {
  std::map<int, std::string> all = {
      {1, "COM2:"}, {2, "2400"}, {3, "8"}, {4, "1"},         {5, "19200"},        {6, "Y"},
      {7, "Y"},     {8, "Y"},    {9, "Y"}, {10, "Jane Doe"}, {11, "Springfield"}, {19, "60"},
      {20, "GR"},
  };
  for (auto& [n, text] : lines) all[n] = text;
  std::string out;
  for (int n = 1; n <= 20; ++n) out += all[n] + "\r\n";
  return out;
}

// What one run leaves behind, copied out so that the next run cannot change it.
struct Result {
  int exit = 0;
  bool found = false;
  CallInfoRecord ci;
  std::vector<std::string> console;
};

// Runs one reader on the files in d. If the reader ends the program, the assignment to found never
// happens and it stays false.
Result Read(const DropDir& d, std::vector<std::string> args, bool (*reader)(), bool puzzle = false) {
  DoorRun run(puzzle ? PuzzleDoorProfile() : StandardDoorProfile(), d.Config());
  // Puts the drop file directory in front of the options of the case.
  args.insert(args.begin(), "-pD:\\");
  Result r;
  r.exit = run.Run(args, [&] {
    // Must come before the reader, which leaves alone what the command line has already set: -t15
    // keeps 15 minutes although the file says 60.
    ParseCommandLine();
    r.found = reader();
  });
  r.ci = CallInfo();
  r.console = run.ConsoleLines();
  return r;
}

TEST(ReadDoorSys, Table) {
  // The defaults are what the unchanged file gives: COM2, 2400 as code 5, 19200 as code 8, 60
  // minutes. An empty Want therefore means "as in the file".
  struct Want {
    uint16_t kind = 0, number = 2;
    uint8_t slot = 2, connect = 5, dte = 8;
    bool flow = true;
    int32_t minutes = 60;
    std::string name = "Jane Doe";
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<int, std::string> lines;
    bool puzzle;
    Want want;
  };
  // FOSSIL and Digiboard ports count from 0, so COM2 becomes port 1, while a number given as in
  // -f2 is taken as it is. On flow control: 2400 on both sides gets none, 9600 on both sides gets
  // it in the standard profile but not in the puzzle one, and 2400 with 19200 gets it in both.
  // Rates above 115200 share its code 14, and a port that cannot be read becomes 255.
  const Case cases[] = {
      {"plain", {}, {}, false, {}},
      {"COM2 with -f: FOSSIL port 1", {"-f"}, {}, false, {.kind = 1, .number = 1, .slot = 1}},
      {"COM2 with -f2: FOSSIL port 2", {"-f2"}, {}, false, {.kind = 1, .number = 2, .slot = 2}},
      {"COM2 with -d: Digiboard port 1", {"-d"}, {}, false, {.kind = 2, .number = 1, .slot = 1}},
      {"COM0 is local", {}, {{1, "COM0:"}}, false, {.number = 0, .slot = 0}},
      {"-c3 wins", {"-c3"}, {}, false, {.number = 3, .slot = 3}},
      {"not a port digit", {}, {{1, "COMX:"}}, false, {.number = 255, .slot = 255}},
      {"short port line", {}, {{1, "CO"}}, false, {.number = 255, .slot = 255}},
      {"both 2400: no flow control", {}, {{5, "2400"}}, false, {.dte = 5, .flow = false}},
      {"both 9600: flow control", {}, {{2, "9600"}, {5, "9600"}}, false, {.connect = 7, .dte = 7}},
      {"puzzle, both 9600: none", {}, {{2, "9600"}, {5, "9600"}}, true, {.connect = 7, .dte = 7, .flow = false}},
      {"puzzle, speeds differ: flow control", {}, {}, true, {}},
      {"-l stays on", {"-l"}, {{5, "2400"}}, false, {.dte = 5, .flow = true}},
      {"-s wins, drop speeds unread",
       {"-s1200"},
       {{2, "junk"}, {5, "junk"}},
       false,
       {.connect = 0, .dte = 4, .flow = false}},
      {"115200 is the fastest code", {}, {{2, "115200"}, {5, "115200"}}, false, {.connect = 14, .dte = 14}},
      {"230400 port, connection 0: not given", {}, {{2, "0"}, {5, " 230400 "}}, false, {.connect = 0, .dte = 14}},
      {"port speed 0: not given", {}, {{5, "0"}}, false, {.dte = 0}},
      {"-s115200", {"-s115200"}, {}, false, {.connect = 0, .dte = 14}},
      {"trailing blanks and CR LF", {}, {{2, " 2400  "}, {5, "19200 "}, {19, " 45 "}}, false, {.minutes = 45}},
      {"-t15 wins over 60", {"-t15"}, {}, false, {.minutes = 15}},
      {"minutes not a number", {}, {{19, "lots"}}, false, {.minutes = 0}},
      {"name given on the command line", {"Bob"}, {}, false, {.name = "Bob"}},
      {"long name cut to 25",
       {},
       {{10, "Maximilian Alexander Fitzgerald"}},
       false,
       {.name = "Maximilian Alexander Fitz"}},
      {"control characters in the name", {}, {{10, "Mal\x1B[2J\x07ory"}}, false, {.name = "Mal.[2J.ory"}},
  };
  // Each case has a directory and a machine of its own, so nothing carries over from one to the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropDir d;
    d.Write("door.sys", DoorSys(c.lines));  // names match without regard to case
    Result r = Read(d, c.args, ReadDoorSys, c.puzzle);
    ASSERT_EQ(r.exit, 0);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.ci.portKind, c.want.kind);
    EXPECT_EQ(r.ci.portNumber, c.want.number);
    EXPECT_EQ(r.ci.portSlot, c.want.slot);
    EXPECT_EQ(r.ci.connectSpeed, c.want.connect);
    EXPECT_EQ(r.ci.dteSpeed, c.want.dte);
    EXPECT_EQ(r.ci.flowControl, c.want.flow);
    EXPECT_EQ(r.ci.minutesLeft, c.want.minutes);
    EXPECT_EQ(r.ci.userName, c.want.name);
    EXPECT_TRUE(r.console.empty());
  }
}

TEST(ReadDoorSys, ShortFilesAndBadSpeeds) {
  {
    // Fewer than 19 lines: the missing lines read as empty.
    DropDir d;
    // A bare LF ends a line just as CR LF does. The speed is given by -s2400, since an empty speed
    // line would end the program, as the next block shows.
    d.Write("DOOR.SYS", "COM1:\n");
    Result r = Read(d, {"-s2400"}, ReadDoorSys);
    ASSERT_EQ(r.exit, 0);
    EXPECT_EQ(r.ci.portSlot, 1);
    EXPECT_EQ(r.ci.userName, "");
    EXPECT_EQ(r.ci.minutesLeft, 0);
  }
  {
    DropDir d;
    d.Write("DOOR.SYS", "COM1:\r\n2400\r\n");
    Result r = Read(d, {}, ReadDoorSys);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.console, std::vector<std::string>{"ERROR: Invalid baud rate "});
  }
  {
    // The puzzle form does not trim the speed.
    DropDir d;
    // The table above has the standard form accept blanks around the speed; here the blank stays
    // and shows up at the end of the message.
    d.Write("DOOR.SYS", DoorSys({{2, "2400 "}}));
    Result r = Read(d, {}, ReadDoorSys, true);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.console, std::vector<std::string>{"ERROR: Invalid baud rate 2400 "});
  }
}

TEST(ReadDoorSys, MissingFileOrDirectory) {
  DropDir d;
  // A missing file is no error: the reader returns false, the program goes on, and the command
  // line's name stands. -255 is what minutesLeft holds when neither source has set it, unlike the
  // 0 that an empty line gives.
  Result r = Read(d, {"Bob"}, ReadDoorSys);
  EXPECT_EQ(r.exit, 0);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.ci.userName, "Bob");
  EXPECT_EQ(r.ci.minutesLeft, -255);

  // A directory with the right name counts as no file.
  std::filesystem::create_directory(d.path() + "/DOOR.SYS");
  r = Read(d, {}, ReadDoorSys);
  EXPECT_EQ(r.exit, 0);
  EXPECT_FALSE(r.found);
}

// A PCBOARD.SYS of 128 bytes with its fields at their offsets.
std::string PcboardSys(const std::string& portSpeed = "19200", const std::string& connect = "2400 ",
                       const std::string& name = "JOHN Q PUBLIC", uint16_t minutes = 45, char port = '2') {
  // Offsets count from 0. Each text is padded with blanks and cut to the width of its field, so no
  // replace changes the length of 128.
  std::string b(128, ' ');
  b.replace(13, 5, (portSpeed + "     ").substr(0, 5));
  b.replace(18, 5, (connect + "     ").substr(0, 5));
  b.replace(84, 25, (name + std::string(25, ' ')).substr(0, 25));
  // Low byte first: 300 is 0x012C, so 0x2C goes to offset 109 and 0x01 to 110.
  b[109] = char(minutes & 0xFF);
  b[110] = char(minutes >> 8);
  b[125] = port;
  return b;
}

TEST(ReadPcboardSys, Fields) {
  DropDir d;
  d.Write("PCBOARD.SYS", PcboardSys());
  Result r = Read(d, {}, ReadPcboardSys);
  ASSERT_EQ(r.exit, 0);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.ci.dteSpeed, 8);
  EXPECT_EQ(r.ci.connectSpeed, 5);
  EXPECT_TRUE(r.ci.flowControl);
  EXPECT_EQ(r.ci.userName, "JOHN Q PUBLIC");  // without the blanks that pad it to 25
  EXPECT_EQ(r.ci.minutesLeft, 45);
  EXPECT_EQ(r.ci.portKind, 0);
  EXPECT_EQ(r.ci.portSlot, 2);

  // 300 minutes need both bytes of the field, which 45 did not. The length 6 counts the escape
  // character as one.
  d.Write("PCBOARD.SYS", PcboardSys("38400", "Local", std::string("Eve\x1B[H", 6), 300, '1'));
  r = Read(d, {"-f"}, ReadPcboardSys);
  ASSERT_EQ(r.exit, 0);
  EXPECT_EQ(r.ci.dteSpeed, 9);
  EXPECT_EQ(r.ci.connectSpeed, 0);  // "Local" is no speed
  EXPECT_TRUE(r.ci.flowControl);
  EXPECT_EQ(r.ci.userName.substr(0, 6), "Eve.[H");
  EXPECT_EQ(r.ci.minutesLeft, 300);
  EXPECT_EQ(r.ci.portKind, 1);
  EXPECT_EQ(r.ci.portNumber, 0);  // COM1 is FOSSIL port 0
  EXPECT_EQ(r.ci.portSlot, 1);

  // Command-line values win; the speed fields are not read.
  d.Write("PCBOARD.SYS", PcboardSys("junk!", "junk!"));
  // With -s given, the unreadable speeds in the file do no harm.
  r = Read(d, {"-s2400", "-t15", "-c3", "Bob"}, ReadPcboardSys);
  ASSERT_EQ(r.exit, 0);
  EXPECT_EQ(r.ci.dteSpeed, 5);
  EXPECT_EQ(r.ci.connectSpeed, 0);
  EXPECT_FALSE(r.ci.flowControl);
  EXPECT_EQ(r.ci.minutesLeft, 15);
  EXPECT_EQ(r.ci.portSlot, 3);
  EXPECT_EQ(r.ci.userName, "Bob");

  // The puzzle form: no flow control for a fast port alone, no trimming.
  d.Write("PCBOARD.SYS", PcboardSys("19200", "19200"));
  // Both speeds fill their five characters, so there is no blank to trip over, and equal speeds
  // mean no flow control in this profile.
  r = Read(d, {}, ReadPcboardSys, true);
  EXPECT_EQ(r.exit, 0);
  EXPECT_FALSE(r.ci.flowControl);
  d.Write("PCBOARD.SYS", PcboardSys("19200", "2400 "));
  r = Read(d, {}, ReadPcboardSys, true);
  // A four-digit speed is padded to five characters, and without trimming that blank makes it
  // invalid.
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.console, std::vector<std::string>{"ERROR: Invalid baud rate 2400 "});
}

// A short file matters only if a field that is really needed lies past its end; options that
// supply the value spare the read.
TEST(ReadPcboardSys, ShortFileEndsWithReadPastEnd) {
  struct Case {
    const char* what;
    size_t length;
    std::vector<std::string> args;
    int exit;
  };
  // The port byte at offset 125 needs 126 bytes, so 125 fail and 126 do. The name runs from 84 to
  // 108 and is cut at 100. The minutes take 109 and 110, so 110 bytes hold only half of them. The
  // first speed starts at 13 and is cut at 15.
  const Case cases[] = {
      {"port byte needed, 125 bytes", 125, {}, 100},
      {"port byte needed, 126 bytes", 126, {}, 0},
      {"name needed, 100 bytes", 100, {"-c1", "-t5"}, 100},
      {"minutes needed, 110 bytes", 110, {"-c1", "Bob"}, 100},
      {"speeds needed, 15 bytes", 15, {"-c1", "-t5", "Bob"}, 100},
      {"nothing needed, 10 bytes", 10, {"-c1", "-t5", "-s2400", "Bob"}, 0},
      {"empty file, nothing needed", 0, {"-c1", "-t5", "-s2400", "Bob"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropDir d;
    // A valid file cut to length, so the length is the only thing wrong with it.
    d.Write("PCBOARD.SYS", PcboardSys().substr(0, c.length));
    Result r = Read(d, c.args, ReadPcboardSys);
    EXPECT_EQ(r.exit, c.exit);
    if (c.exit == 100) {
      ASSERT_EQ(r.console.size(), 1u);
      EXPECT_EQ(r.console[0], "I/O error 100 reading D:\\PCBOARD.SYS");
    } else {
      EXPECT_TRUE(r.console.empty());
    }
  }
}

// A DOOR32.SYS of 11 lines (CR LF), with some lines replaced.
std::string Door32Sys(const std::map<int, std::string>& lines, int count = 11) {
  std::map<int, std::string> all = {
      {1, "2"},  {2, "7"},  {3, "38400"}, {4, "Mystic BBS 1.12"}, {5, "12"}, {6, "Jane Doe"}, {7, "JD"}, {8, "30"},
      {9, "45"}, {10, "1"}, {11, "3"},
  };
  for (auto& [n, text] : lines) all[n] = text;
  std::string out;
  // A count below 11 drops lines from the end, which is not the same as leaving them empty.
  for (int n = 1; n <= count; ++n) out += all[n] + "\r\n";
  return out;
}

// Adds to Result the two things that the call record does not show: the security level and the
// lines offered to the binder.
struct Door32Result {
  Result r;
  uint16_t security = 0;
  std::vector<pc::Machine::InheritedLine> bound;
};

// Reads DOOR32.SYS on a machine whose ports take any descriptor but 99
// and those below 0, except that a port with a setting of its own (COM
// numbers in `settled`) keeps its line whatever it is handed.
Door32Result ReadDoor32(const std::string& bytes, std::vector<std::string> args = {}, std::set<int> settled = {}) {
  DropDir d;
  d.Write("DOOR32.SYS", bytes);
  DoorRun run(StandardDoorProfile(), d.Config());
  args.insert(args.begin(), "-pD:\\");
  Door32Result out;
  out.r.exit = run.Run(args, [&] {
    // Has to be in place before the reader runs, since the reader hands its line to it. An empty
    // answer means accepted; any other text is the reason, which ends up in the error message.
    pc::M().SetInheritedLineBinder([&](const pc::Machine::InheritedLine& l) -> std::string {
      // Noted before the decision, so refused lines are in the list too.
      out.bound.push_back(l);
      if (settled.count(l.com)) return "";
      return l.descriptor == 99 || l.descriptor < 0 ? "descriptor " + std::to_string(l.descriptor) + " is not open"
                                                    : "";
    });
    ParseCommandLine();
    out.r.found = ReadDoor32Sys(out.security);
  });
  out.r.ci = CallInfo();
  out.r.console = run.ConsoleLines();
  return out;
}

TEST(ReadDoor32Sys, Fields) {
  // The values for the unchanged file: 38400 is code 9, and telnet on descriptor 7 goes to COM1.
  struct Want {
    uint8_t slot = 1;
    uint16_t kind = 0, number = 1;
    int com = 1, descriptor = 7;  // com 0: nothing bound
    bool telnet = true;
    uint8_t speed = 9;
    bool flow = true;
    std::string name = "Jane Doe";
    int32_t minutes = 45;
    uint16_t security = 30;
  };
  struct Case {
    const char* what;
    std::map<int, std::string> lines;
    std::vector<std::string> args;
    Want want;
  };
  const Case cases[] = {
      {"telnet", {}, {}, {}},
      {"serial line", {{1, "1"}, {3, "2400"}}, {}, {.telnet = false, .speed = 5, .flow = false}},
      {"local", {{1, "0"}}, {}, {.slot = 0, .number = 0, .com = 0}},
      {"telnet at 0 bps: the fastest", {{3, "0"}}, {}, {.speed = 14}},
      {"115200", {{3, "115200"}}, {}, {.speed = 14}},
      {"serial at 0 bps: not given", {{1, "1"}, {3, "0"}}, {}, {.telnet = false, .speed = 0, .flow = false}},
      {"no real name: the alias", {{6, ""}, {7, " Nightowl "}}, {}, {.name = "Nightowl"}},
      {"blanks around the name", {{6, "  Jane Doe   "}}, {}, {}},
      {"sysop level", {{8, "255"}}, {}, {.security = 255}},
      {"FOSSIL: its port 0", {}, {"-f"}, {.kind = 1, .number = 0}},
      {"-c2: COM2 takes the line", {}, {"-c2"}, {.slot = 2, .number = 2, .com = 2}},
      {"command line wins", {}, {"-s2400", "-t10", "Bob"}, {.speed = 5, .flow = false, .name = "Bob", .minutes = 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Door32Result d = ReadDoor32(Door32Sys(c.lines), c.args);
    // The console line is added to a failure message only if there is one, as indexing an empty
    // vector is undefined.
    ASSERT_EQ(d.r.exit, 0) << (d.r.console.empty() ? "" : d.r.console[0]);
    EXPECT_TRUE(d.r.found);
    EXPECT_EQ(d.r.ci.portSlot, c.want.slot);
    EXPECT_EQ(d.r.ci.portKind, c.want.kind);
    EXPECT_EQ(d.r.ci.portNumber, c.want.number);
    // A local caller has no line, so the binder must not be called at all.
    if (c.want.com == 0) {
      EXPECT_TRUE(d.bound.empty());
    } else {
      ASSERT_EQ(d.bound.size(), 1u);
      EXPECT_EQ(d.bound[0].com, c.want.com);
      EXPECT_EQ(d.bound[0].descriptor, c.want.descriptor);
      EXPECT_EQ(d.bound[0].telnet, c.want.telnet);
    }
    EXPECT_EQ(d.r.ci.dteSpeed, c.want.speed);
    EXPECT_EQ(d.r.ci.flowControl, c.want.flow);
    EXPECT_EQ(d.r.ci.userName, c.want.name);
    EXPECT_EQ(d.r.ci.minutesLeft, c.want.minutes);
    EXPECT_EQ(d.security, c.want.security);
    EXPECT_EQ(d.r.ci.node, 3);  // for the log
    EXPECT_TRUE(d.r.console.empty());
  }
}

TEST(ReadDoor32Sys, MalformedFilesNameTheLine) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  // A line that is absent is reported as missing, with the last line found, while an empty one is
  // "not a number". 110 passes as a number but has no speed code, hence the message without a line
  // number. 99 passes too and is refused by the binder, whose text follows the line number.
  const Case cases[] = {
      {"", "DOOR32.SYS line 1: missing (the file ends after line 0)"},
      {Door32Sys({}, 5), "DOOR32.SYS line 6: missing (the file ends after line 5)"},
      {Door32Sys({}, 10), "DOOR32.SYS line 11: missing (the file ends after line 10)"},
      {Door32Sys({{1, "3"}}), "DOOR32.SYS line 1: comm type \"3\" is not a number from 0 to 2"},
      {Door32Sys({{2, "socket"}}), "DOOR32.SYS line 2: handle \"socket\" is not a number from 0 to 2147483647"},
      {Door32Sys({{2, "-1"}}), "DOOR32.SYS line 2: handle \"-1\" is not a number from 0 to 2147483647"},
      {Door32Sys({{2, "99"}}), "DOOR32.SYS line 2: descriptor 99 is not open"},
      {Door32Sys({{3, "fast"}}), "DOOR32.SYS line 3: baud rate \"fast\" is not a number from 0 to 2147483647"},
      {Door32Sys({{3, "110"}}), "Invalid baud rate 110"},
      {Door32Sys({{8, "x"}}), "DOOR32.SYS line 8: security level \"x\" is not a number from 0 to 65535"},
      {Door32Sys({{9, ""}}), "DOOR32.SYS line 9: minutes left \"\" is not a number from -2147483648 to 2147483647"},
      {Door32Sys({{10, "ANSI"}}), "DOOR32.SYS line 10: emulation \"ANSI\" is not a number from 0 to 255"},
      {Door32Sys({{11, "node 3"}}), "DOOR32.SYS line 11: node \"node 3\" is not a number from 0 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Door32Result d = ReadDoor32(c.bytes);
    EXPECT_EQ(d.r.exit, 1);
    EXPECT_EQ(d.r.console, std::vector<std::string>{"ERROR: " + c.error});
  }
}

// A BBS that cannot pass a descriptor (ENiGMA½) writes handle -1 and names
// the line with a setting: the handle is not used, whatever it holds. Without
// a setting for the port, such a handle is refused as before.
TEST(ReadDoor32Sys, HandleIsUnusedWhereASettingNamesTheLine) {
  struct Case {
    const char* handle;
    std::vector<std::string> args;
    std::set<int> settled;
    std::string error;  // empty: read
  };
  // The setting must belong to the port really used: with -c2 a setting for COM2 helps and one for
  // COM1 does not. With the right setting even "socket" passes, because the handle is then not
  // read as a number.
  const Case cases[] = {
      {"-1", {}, {1}, ""},
      {"socket", {}, {1}, ""},
      {"99", {}, {1}, ""},
      {"-1", {"-c2"}, {2}, ""},
      {"-1", {}, {}, "DOOR32.SYS line 2: handle \"-1\" is not a number from 0 to 2147483647"},
      {"-1", {"-c2"}, {1}, "DOOR32.SYS line 2: handle \"-1\" is not a number from 0 to 2147483647"},
      {"99", {}, {2}, "DOOR32.SYS line 2: descriptor 99 is not open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.handle) + (c.args.empty() ? "" : " " + c.args[0]));
    Door32Result d = ReadDoor32(Door32Sys({{2, c.handle}}), c.args, c.settled);
    if (c.error.empty()) {
      EXPECT_EQ(d.r.exit, 0);
      EXPECT_TRUE(d.r.found);
      EXPECT_TRUE(d.r.console.empty());
      EXPECT_EQ(d.r.ci.userName, "Jane Doe");
    } else {
      EXPECT_EQ(d.r.exit, 1);
      EXPECT_EQ(d.r.console, std::vector<std::string>{"ERROR: " + c.error});
    }
  }
}

TEST(DropFiles, ArbitraryBytesNeverCrash) {
  // A fixed seed makes each run use the same bytes, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the lowest bits of such a generator repeat after a few steps.
    return uint8_t(seed >> 16);
  };
  for (int round = 0; round < 40; ++round) {
    // Between 0 and 765 bytes, so the 128 bytes of a PCBOARD.SYS are sometimes reached and
    // sometimes not.
    std::string bytes(size_t(next()) * 3, '\0');
    // About one byte in four is forced to a line feed, or DOOR.SYS would seldom have enough lines
    // to reach its later fields.
    for (char& ch : bytes) ch = char(next() % 4 == 0 ? '\n' : next());
    DropDir d;
    d.Write("DOOR.SYS", bytes);
    d.Write("PCBOARD.SYS", bytes);
    for (auto reader : {ReadDoorSys, ReadPcboardSys}) {
      Result r = Read(d, {}, reader);
      // 0 is a file that was read, 1 a refused value and 100 a read past the end.
      EXPECT_TRUE(r.exit == 0 || r.exit == 1 || r.exit == 100) << r.exit;
      EXPECT_LE(r.ci.userName.size(), kUserNameMax);
      // The cast matters where char is signed: bytes from 128 up would be negative and so count as
      // below 32.
      for (char ch : r.ci.userName) EXPECT_FALSE(uint8_t(ch) < 32 || uint8_t(ch) == 127);
    }
  }
}

}  // namespace
}  // namespace door
