// What the tests of the launch recipes share: a BBS's door directory laid
// out by kestrune-doordir with the launch script copied into it, the BBS's
// Linux user (nobody, when the tests run as root), pseudo-terminals, and a
// RIPscrip caller who plays a move of each game and leaves it.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/process.h"
#include "tests/support/rip_commands.h"

namespace kr::testing::recipes {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr size_t npos = std::string::npos;
inline const std::string kRecipes = std::string(KR_SOURCE_DIR) + "/docs/recipes";
inline const std::vector<std::string> kGames{"orbflip", "gridbane", "tilewick"};
// Where the examples keep the door directory.
inline const std::string kExampleDoors = "/srv/bbs/doors";

// A pseudo-terminal as a BBS opens one for a door: the door's end (slave)
// and the BBS's (master), `cols` x `rows`, in the mode a new one has
// (cooked, echo).
struct Pty {
  Pty(int cols, int rows) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize ws{};
    ws.ws_col = uint16_t(cols);
    ws.ws_row = uint16_t(rows);
    if (slave >= 0) ioctl(slave, TIOCSWINSZ, &ws);
  }
  ~Pty() {
    CloseSlave();
    if (master >= 0) close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  bool ok() const { return master >= 0 && slave >= 0; }
  // After the door has it: the door's end is the door's alone.
  void CloseSlave() {
    if (slave >= 0) close(slave);
    slave = -1;
  }
  // Hands the BBS's end over (to a Caller, which closes it).
  int TakeMaster() {
    const int m = master;
    master = -1;
    return m;
  }
  int master = -1, slave = -1;
};

// Reads what arrives on `fd` until stopped, as a BBS reads a door's
// terminal that no caller sees.
class Drain {
 public:
  explicit Drain(int fd)
      : thread_([this, fd] {
          char buf[4096];
          while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            text_.append(buf, size_t(n));
          }
        }) {}
  ~Drain() { Stop(); }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;
  // Everything that arrived.
  const std::string& Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return text_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::string text_;
  std::thread thread_;
};

// A pipe whose read end is collected into a string while the door runs.
class PipeReader {
 public:
  PipeReader() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    writeEnd = fds[1];
    thread_ = std::thread([this, r = fds[0]] {
      char buf[4096];
      for (ssize_t n; (n = read(r, buf, sizeof buf)) > 0;) text_.append(buf, size_t(n));
      close(r);
    });
  }
  ~PipeReader() {
    CloseWriteEnd();
    if (thread_.joinable()) thread_.join();
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  void CloseWriteEnd() {
    if (writeEnd >= 0) close(writeEnd);
    writeEnd = -1;
  }
  // Everything, once every writer has closed.
  std::string Text() {
    CloseWriteEnd();
    if (thread_.joinable()) thread_.join();
    return text_;
  }
  int writeEnd = -1;

 private:
  std::string text_;
  std::thread thread_;
};

// A listening socket on 127.0.0.1 at a port of the system's choice.
inline int ListenLoopback(int* port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0) return -1;
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return s;
}

inline int AcceptWithin(int listener, std::chrono::milliseconds limit) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, int(limit.count())) <= 0) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

inline std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// A BBS's side of the recipes: a directory of its own holding the door
// directory, laid out by kestrune-doordir with every game and the launch
// script, and owned by the BBS's Linux user.
class RecipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& g : kGames)
      ASSERT_EQ(access((std::string(KR_BIN_DIR) + "/" + g).c_str(), X_OK), 0) << g << " is not built";
    char tmpl[] = "/tmp/kr-recipe-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    doors_ = dir_ + "/doors";
    std::string out;
    ASSERT_EQ(Shell("sh " + std::string(KR_SOURCE_DIR) + "/packaging/kestrune-doordir --from " + KR_BIN_DIR + " " +
                        doors_ + " 2>&1",
                    &out),
              0)
        << out;
    for (const std::string& g : kGames) ASSERT_TRUE(fs::is_symlink(doors_ + "/" + g)) << g;
    fs::copy_file(kRecipes + "/kestrune-door.sh", doors_ + "/kestrune-door.sh");
    if (const passwd* pw = geteuid() == 0 ? getpwnam("nobody") : nullptr) {
      bbsUser_ = {int(pw->pw_uid), int(pw->pw_gid)};
      ASSERT_EQ(chown(doors_.c_str(), pw->pw_uid, pw->pw_gid), 0);
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A directory for the BBS's own files (node and drop-file directories).
  std::string MakeDir(const std::string& relative) {
    const std::string d = dir_ + "/" + relative;
    fs::create_directories(d);
    return d;
  }
  // `argv` as the BBS's user runs it: as nobody when the tests run as root.
  std::vector<std::string> AsBbsUser(std::vector<std::string> argv) const {
    if (bbsUser_.first < 0) return argv;
    std::vector<std::string> v{"/usr/bin/setpriv", "--reuid=" + std::to_string(bbsUser_.first),
                               "--regid=" + std::to_string(bbsUser_.second), "--clear-groups", "--"};
    v.insert(v.end(), argv.begin(), argv.end());
    return v;
  }
  // A path of an example configuration, in this BBS.
  std::string Local(const std::string& text) const { return Replace(text, kExampleDoors, doors_); }
  std::string ReadExample(const std::string& path) const {
    const std::string text = ReadFile(kRecipes + "/" + path);
    EXPECT_FALSE(text.empty()) << path;
    return text;
  }

  std::string dir_, doors_;
  std::pair<int, int> bbsUser_{-1, -1};
};

// Where the blank of tilewick's 4 x 4 board is on the caller's RIPscrip
// screen, counted row by row from 0: the last bar that covers a whole cell.
inline int TilewickBlank(const std::string& rip) {
  auto meganum = [](std::string_view s) {
    int v = 0;
    for (char ch : s) v = v * 36 + (ch >= 'A' ? ch - 'A' + 10 : ch - '0');
    return v;
  };
  int blank = -1;
  for (const RipCommand& cmd : RipCommands(rip)) {
    const std::string& a = cmd.args;
    if (cmd.code != "B" || a.size() != 8) continue;
    const int x0 = meganum(a.substr(0, 2)) - 119, y0 = meganum(a.substr(2, 2)) - 90;
    if (meganum(a.substr(4, 2)) - meganum(a.substr(0, 2)) != 74 ||
        meganum(a.substr(6, 2)) - meganum(a.substr(2, 2)) != 39 || x0 % 75 || y0 % 40)
      continue;
    if (x0 >= 0 && x0 / 75 < 4 && y0 >= 0 && y0 / 40 < 4) blank = y0 / 40 * 4 + x0 / 75;
  }
  return blank;
}

// A RIPscrip caller in `game`: answers the terminal query, sees the first
// menu, plays one move and leaves the game (ESC, Y, and a key on the
// high-score table). The caller must see each step.
inline void PlayAMoveAndLeave(Caller& c, const std::string& game) {
  SCOPED_TRACE(game);
  size_t at = c.WaitFor("RIP?\x1b[!\r");
  ASSERT_NE(at, npos) << "no RIPscrip query: " << c.data();
  c.Send("RIPSCRIP015400");
  std::string question, table;
  if (game == "orbflip") {
    ASSERT_NE(at = c.WaitFor("Select A Skill Level:", at), npos) << c.data();
    ASSERT_NE(at = c.WaitFor("|#|#|#", at), npos);
    ASSERT_NE(at = TypeUntil(c, "N", "<>Your move.", at), npos);
    c.Send(
        "\x0b"
        "0300:0130");  // a click on square (5, 3)
    ASSERT_NE(at = c.WaitFor("<>My move.", at), npos) << "the computer answers";
    ASSERT_NE(at = c.WaitFor("<>Your move.", at), npos) << "and waits for the next move";
    question = "Abort this Game?";
    table = "Novice High Scores";
  } else if (game == "gridbane") {
    ASSERT_NE(at = c.WaitFor("Select A Skill Level:", at), npos) << c.data();
    ASSERT_NE(at = c.WaitFor("|#|#|#", at), npos);
    ASSERT_NE(at = TypeUntil(c, "N", "<>Start Sweeping\\!", at), npos);
    c.Send(
        "\x0b"
        "0300:0150");  // a click on cell (4, 2)
    ASSERT_NE(at = c.WaitFor("|1U", at), npos) << "the cell uncovered";
    // A mine ends the grid, else the grid goes on: ESC then asks one of
    // the two, and whichever comes is answered.
    ASSERT_TRUE(TypeUntilAnswered([&] { return c.Send("\x1b"); },
                                  [&](std::chrono::milliseconds limit) {
                                    return WaitUntil(
                                        [&] {
                                          for (const char* q : {"Exit the Game?", "Abort this Grid?"})
                                            if (c.WaitFor(q, at, 0ms) != npos) question = q;
                                          return !question.empty();
                                        },
                                        limit);
                                  }));
    table = "Novice High Scores";
  } else {
    ASSERT_NE(at = c.WaitFor("Select A Puzzle Size:", at), npos) << c.data();
    ASSERT_NE(at = c.WaitFor("|#|#|#", at), npos);
    ASSERT_NE(at = TypeUntil(c, "4", "Mixup factor? Click or type 0-9", at), npos);
    ASSERT_NE(at = TypeUntil(c, "0", "Ok, now put it back the way it was.", at), npos);
    const int blank = TilewickBlank(c.data());
    ASSERT_GE(blank, 0) << "no blank on the board";
    const int tile = blank >= 4 ? blank - 4 : blank + 4;  // the tile above or below it
    c.Send(std::string{char(11), char(48 + tile)});       // its mouse field
    const size_t moved = c.WaitFor("|#|#|#", at);
    ASSERT_NE(moved, npos) << "the tile moved";
    EXPECT_EQ(TilewickBlank(c.data()), tile) << "the blank is where the tile was";
    at = moved;
    question = "Abort this Puzzle?";
    table = "4x4 High Scores";
  }
  // (ESC already brought gridbane's question.)
  if (game != "gridbane") {
    ASSERT_NE(at = TypeUntil(c, "\x1b", question, at), npos);
  }
  c.Send("Y");
  ASSERT_NE(at = c.WaitFor(table, c.WaitFor(question, at, 0ms), 20000ms), npos);
  std::this_thread::sleep_for(100ms);
  c.Send("\x1b");
}

}  // namespace kr::testing::recipes
