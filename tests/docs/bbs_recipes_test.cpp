// The recipes for ENiGMA½, Synchronet and Mystic, run from their example
// configurations by stand-ins that start a door as each BBS does: its drop
// file where that BBS writes it, the door's descriptors, environment,
// working directory and user as that BBS sets them. A RIPscrip caller plays
// a move of each game and leaves it; the door ends with exit code 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/docs/recipe_fixture.h"

namespace {

using namespace kr::testing;
using namespace kr::testing::recipes;

std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(uint8_t(s.back()))) s.pop_back();
  size_t b = 0;
  while (b < s.size() && std::isspace(uint8_t(s[b]))) ++b;
  return s.substr(b);
}

std::string Title(std::string game) {
  game[0] = char(std::toupper(uint8_t(game[0])));
  return game;
}

std::vector<std::string> SplitWords(const std::string& line) {
  std::stringstream s(line);
  std::vector<std::string> words;
  for (std::string w; s >> w;) words.push_back(w);
  return words;
}

// ---------------------------------------------------------------------------
// ENiGMA½: a door entry of the abracadabra module, started on a
// pseudo-terminal (node-pty) with exactly the environment of its `env:`
// (none here), in the directory of its program, with DOOR.SYS in the node's
// drop-file directory. With io: socket ENiGMA½ first listens on a port of
// its own, fills in {srvPort} and relays the connection the door makes; the
// door's terminal is read by nobody.

struct EnigmaEntry {
  std::string cmd, io, dropFileType;
  std::vector<std::string> args;
  std::vector<std::string> env;  // NAME=value
};

// The entry `name` of a menu file, read as far as these entries use Hjson:
// one "key: value" a line, args a list of quoted strings on its line, env a
// map on its line.
EnigmaEntry ReadEnigmaEntry(const std::string& hjson, const std::string& name) {
  EnigmaEntry e;
  size_t at = hjson.find("\n" + name + ": {");
  if (at == npos) {
    ADD_FAILURE() << "no entry " << name;
    return e;
  }
  std::stringstream s(hjson.substr(at + 1));
  int depth = 0;
  for (std::string line; std::getline(s, line);) {
    for (char ch : line) depth += ch == '{' ? 1 : ch == '}' ? -1 : 0;
    const std::string t = Trim(line);
    const size_t colon = t.find(':');
    if (colon != npos) {
      const std::string key = t.substr(0, colon), value = Trim(t.substr(colon + 1));
      if (key == "cmd") e.cmd = value;
      if (key == "io") e.io = value;
      if (key == "dropFileType") e.dropFileType = value;
      if (key == "args")
        for (size_t q = value.find('"'); q != npos; q = value.find('"', value.find('"', q + 1) + 1))
          e.args.push_back(value.substr(q + 1, value.find('"', q + 1) - q - 1));
      if (key == "env") {
        std::stringstream m(value.substr(1, value.rfind('}') - 1));
        for (std::string pair; std::getline(m, pair, ',');)
          if (const size_t c = pair.find(':'); c != npos)
            e.env.push_back(Trim(pair.substr(0, c)) + "=" + Trim(pair.substr(c + 1)));
      }
    }
    if (depth == 0) break;
  }
  return e;
}

class EnigmaRecipe : public RecipeTest, public ::testing::WithParamInterface<std::tuple<std::string, std::string>> {
 protected:
  // Starts the entry as ENiGMA½ 0.5 does, on node 1.
  void Start(const EnigmaEntry& e, int port) {
    const std::string drop = MakeDir("enigma/drop/node1");
    fs::copy_file(kRecipes + "/enigma/door.sys", drop + "/DOOR.SYS");
    std::vector<std::string> argv{"/usr/bin/env", "-i"};
    argv.insert(argv.end(), e.env.begin(), e.env.end());
    argv.push_back(Local(e.cmd));
    for (std::string a : e.args) {
      a = Replace(a, "{dropFileDir}", drop);
      a = Replace(a, "{srvPort}", std::to_string(port));
      a = Replace(a, "{node}", "1");
      argv.push_back(Local(a));
    }
    ASSERT_TRUE(pty_.ok());
    Launch l;
    l.argv = AsBbsUser(argv);
    l.dir = fs::path(Local(e.cmd)).parent_path();
    l.stdinFd = l.stdoutFd = pty_.slave;
    l.inherit = {{2, pty_.slave}};
    l.controllingTerminal = true;
    door_ = std::make_unique<DoorProcess>(l);
    pty_.CloseSlave();
    ASSERT_TRUE(door_->started());
  }

  Pty pty_{80, 25};
  std::unique_ptr<DoorProcess> door_;
};

TEST_P(EnigmaRecipe, CallerPlaysAMoveAndLeaves) {
  const auto& [game, style] = GetParam();
  const EnigmaEntry e = ReadEnigmaEntry(ReadExample("enigma/menu-doors.hjson"), "door" + Title(game) + style);
  EXPECT_EQ(e.dropFileType, "DOOR");
  EXPECT_TRUE(e.env.empty()) << "ENiGMA½ would make env: the door's whole environment";
  if (style == "Pty") {
    ASSERT_EQ(e.io, "stdio");
    Start(e, 0);
    Caller c(pty_.TakeMaster(), false, nullptr);
    PlayAMoveAndLeave(c, game);
    EXPECT_EQ(door_->Wait(), 0);
  } else {
    ASSERT_EQ(e.io, "socket");
    int port = 0;
    const int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    Start(e, port);
    Drain nobodyReads(pty_.master);
    const int line = AcceptWithin(listener, 20000ms);
    close(listener);
    ASSERT_GE(line, 0) << "the door did not connect back";
    Caller c(line, false, nullptr);
    PlayAMoveAndLeave(c, game);
    EXPECT_EQ(door_->Wait(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryGameBothWays, EnigmaRecipe,
                         ::testing::Combine(::testing::ValuesIn(kGames), ::testing::Values("Pty", "Sock")),
                         [](const auto& info) { return std::get<0>(info.param) + std::get<1>(info.param); });

// ---------------------------------------------------------------------------
// Synchronet 3.22a: a native program of ctrl/xtrn.ini. Its command line is
// split into words with %G (the node's temporary directory, emptied before
// each run), %N (the node directory) and %H (the socket) filled in; the drop
// file goes to the temporary directory with bit 0x1000000, otherwise to the
// node directory, where an earlier door left its DOOR.SYS. Standard I/O
// (0x4): descriptors 0 and 1 a pseudo-terminal as it comes (cooked, echo,
// speed 0, 80 x 24), 2 a pipe into Synchronet's log, SBBS* variables and
// TERM=pc3. Otherwise the caller is descriptor 13, a raw loopback
// connection (Synchronet does the telnet), and 0 to 2 are /dev/null or the
// log's pipe; DOOR32.SYS names it as telnet.

using IniSection = std::map<std::string, std::string>;

IniSection ReadIniSection(const std::string& ini, const std::string& name) {
  IniSection keys;
  std::stringstream s(ini);
  bool in = false;
  for (std::string line; std::getline(s, line);) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      in = t == "[" + name + "]";
      continue;
    }
    if (const size_t eq = t.find('='); in && eq != npos) keys[Trim(t.substr(0, eq))] = Trim(t.substr(eq + 1));
  }
  EXPECT_FALSE(keys.empty()) << "no section " << name;
  return keys;
}

class SynchronetRecipe : public RecipeTest, public ::testing::WithParamInterface<std::tuple<std::string, bool>> {
 protected:
  static constexpr int kSocket = 13;
  static constexpr unsigned kNative = 0x4000, kStdio = 0x4, kTempDir = 0x1000000;

  void SetUp() override {
    RecipeTest::SetUp();
    node_ = MakeDir("sbbs/node1") + "/";
    temp_ = MakeDir("sbbs/node1/temp") + "/";
    // What an earlier stdio door left in the node directory, for another
    // caller.
    std::ofstream(node_ + "DOOR.SYS", std::ios::binary)
        << Replace(ReadExample("synchronet/door.sys"), "Test Caller", "Earlier Caller");
  }

  // Starts the section; with `callerLine` (descriptor 13) when it is not a
  // standard I/O door.
  void Start(const IniSection& prog, int callerLine) {
    const unsigned settings = unsigned(std::stoul(prog.at("settings"), nullptr, 16));
    ASSERT_TRUE(settings & kNative) << "a native program";
    const std::string dropDir = settings & kTempDir ? temp_ : node_;
    for (const auto& f : fs::directory_iterator(temp_)) fs::remove_all(f.path());
    const int type = std::stoi(prog.at("type"));
    ASSERT_TRUE(type == 3 || type == 12) << "type " << type;
    if (type == 3) {
      fs::copy_file(kRecipes + "/synchronet/door.sys", dropDir + "DOOR.SYS", fs::copy_options::overwrite_existing);
    } else {
      std::string d32 = ReadExample("synchronet/door32.sys");
      d32.replace(d32.find('\n') + 1, d32.find('\n', d32.find('\n') + 1) - d32.find('\n') - 1, std::to_string(kSocket));
      std::ofstream(dropDir + "DOOR32.SYS", std::ios::binary) << d32;
    }
    std::string cmd = Local(prog.at("cmd"));
    cmd = Replace(cmd, "%G", temp_);
    cmd = Replace(cmd, "%N", node_);
    cmd = Replace(cmd, "%H", std::to_string(kSocket));
    Launch l;
    l.argv = AsBbsUser(SplitWords(cmd));
    l.dir = Local(prog.at("startup_dir"));
    l.inherit = {{2, log_.writeEnd}};
    if (settings & kStdio) {
      ASSERT_TRUE(pty_.ok());
      termios t{};
      ASSERT_EQ(tcgetattr(pty_.slave, &t), 0);
      ASSERT_TRUE((t.c_lflag & ICANON) && (t.c_lflag & ECHO)) << "a new terminal is cooked and echoes";
      cfsetispeed(&t, B0);
      cfsetospeed(&t, B0);
      ASSERT_EQ(tcsetattr(pty_.slave, TCSANOW, &t), 0);
      l.stdinFd = l.stdoutFd = pty_.slave;
      l.controllingTerminal = true;
      l.env = {"SBBSNODE=" + node_,
               "SBBSCTRL=" + dir_ + "/sbbs/ctrl/",
               "SBBSDATA=" + dir_ + "/sbbs/data/",
               "SBBSEXEC=" + dir_ + "/sbbs/exec/",
               "SBBSNNUM=1",
               "TERM=pc3"};
    } else {
      l.inherit.push_back({kSocket, callerLine});
      if (!sysopTerminal_.empty()) l.env = {"KRPC_CONSOLE=" + sysopTerminal_};
    }
    door_ = std::make_unique<DoorProcess>(l);
    pty_.CloseSlave();
    log_.CloseWriteEnd();
    ASSERT_TRUE(door_->started());
  }

  std::string node_, temp_, sysopTerminal_;
  Pty pty_{80, 24};
  PipeReader log_;
  std::unique_ptr<DoorProcess> door_;
};

TEST_P(SynchronetRecipe, CallerPlaysAMoveAndLeaves) {
  const auto& [game, socket] = GetParam();
  const std::string code = game == "orbflip"    ? (socket ? "ORBSOCK" : "ORBFLIP")
                           : game == "gridbane" ? (socket ? "GRIDSOCK" : "GRIDBANE")
                                                : (socket ? "TILESOCK" : "TILEWICK");
  const IniSection prog = ReadIniSection(ReadExample("synchronet/xtrn.ini"), "prog:DOORS:" + code);
  if (!socket) {
    Start(prog, -1);
    Caller c(pty_.TakeMaster(), false, nullptr);
    PlayAMoveAndLeave(c, game);
    EXPECT_EQ(door_->Wait(), 0) << log_.Text();
    return;
  }
  // Synchronet's pass-through: a loopback connection whose far end relays
  // to the caller; here the caller reads it directly.
  int port = 0;
  const int listener = ListenLoopback(&port);
  ASSERT_GE(listener, 0);
  Caller c(port, false);
  const int line = AcceptWithin(listener, 20000ms);
  close(listener);
  ASSERT_GE(line, 0);
  // The sysop watches the node on a terminal of their own: whose call the
  // door took from which drop file.
  Pty console(80, 25);
  ASSERT_TRUE(console.ok());
  if (bbsUser_.first >= 0) {
    ASSERT_EQ(fchown(console.slave, uid_t(bbsUser_.first), gid_t(-1)), 0);
  }
  sysopTerminal_ = ptsname(console.master);
  Drain watched(console.master);
  Start(prog, line);
  close(line);
  const size_t query = c.WaitFor("RIP?\x1b[!\r");
  ASSERT_NE(query, npos) << c.data();
  EXPECT_EQ(c.data().substr(0, query).find('\xff'), npos) << "a telnet command before the first screen";
  PlayAMoveAndLeave(c, game);
  EXPECT_EQ(door_->Wait(), 0) << log_.Text();
  const std::string& screen = watched.Stop();
  EXPECT_NE(screen.find("Test Caller"), npos) << "the caller of DOOR32.SYS";
  EXPECT_EQ(screen.find("Earlier Caller"), npos) << "the caller of a DOOR.SYS an earlier door left";
}

INSTANTIATE_TEST_SUITE_P(EveryGameBothWays, SynchronetRecipe,
                         ::testing::Combine(::testing::ValuesIn(kGames), ::testing::Bool()), [](const auto& info) {
                           return std::get<0>(info.param) + (std::get<1>(info.param) ? "Socket" : "Stdio");
                         });

// ---------------------------------------------------------------------------
// Mystic, as its documentation describes it on Linux (not tried under a real
// Mystic): the menu command's data line run with /bin/sh, its standard input
// and output the caller's (a pseudo-terminal here), %P the node's temporary
// directory temp1 under Mystic's own, holding DOOR.SYS.

class MysticRecipe : public RecipeTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(MysticRecipe, CallerPlaysAMoveAndLeaves) {
  const std::string game = GetParam();
  const std::string text = ReadExample("mystic/menu-commands.txt");
  const size_t block = text.find("\n" + Title(game) + "\n");
  ASSERT_NE(block, npos);
  const size_t command = text.find("Command:", block), data = text.find("Data:", block);
  ASSERT_NE(data, npos);
  EXPECT_EQ(Trim(text.substr(command + 8, text.find('\n', command) - command - 8)), "DD") << "DOOR.SYS";
  std::string line = Trim(text.substr(data + 5, text.find('\n', data) - data - 5));
  const std::string mystic = MakeDir("mystic"), temp = MakeDir("mystic/temp1") + "/";
  fs::copy_file(kRecipes + "/mystic/door.sys", temp + "DOOR.SYS");
  line = Replace(Replace(Local(line), "%P", temp), "%N", "1");
  Pty pty(80, 25);
  ASSERT_TRUE(pty.ok());
  Launch l;
  l.argv = AsBbsUser({"/bin/sh", "-c", line});
  l.dir = mystic;
  l.stdinFd = l.stdoutFd = pty.slave;
  l.inherit = {{2, pty.slave}};
  l.controllingTerminal = true;
  DoorProcess door(l);
  pty.CloseSlave();
  ASSERT_TRUE(door.started());
  Caller c(pty.TakeMaster(), false, nullptr);
  PlayAMoveAndLeave(c, game);
  EXPECT_EQ(door.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryGame, MysticRecipe, ::testing::ValuesIn(kGames),
                         [](const auto& info) { return info.param; });

}  // namespace
