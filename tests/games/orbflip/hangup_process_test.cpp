// Hang-ups at the edges of a call: a BBS's SIGHUP the moment the door has
// started, and a caller who hangs up while the door shows a move (its own
// or the computer's reply): the door ends with exit code 1, and at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/node_process.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kr::testing::AllSent;
using kr::testing::Child;
using kr::testing::NodeProcess;
using kr::testing::ReadFile;

const std::string kOrbflip = std::string(KR_BIN_DIR) + "/orbflip";

// Whether the process has a handler on SIGHUP yet (SigCgt of its status).
bool CatchesSighup(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGHUP - 1))) != 0;
  return false;
}

TEST(OrbflipHangup, SighupTheMomentItsHandlerIsSetEndsTheDoorWithCodeOne) {
  ASSERT_EQ(access(kOrbflip.c_str(), X_OK), 0) << kOrbflip << " is not built";
  // From the moment the door takes SIGHUP, at every moment after (a BBS
  // hanging up as the door starts), it ends as a hang-up, never by the
  // signal. Most runs send it at once: a door whose handler is set before
  // it listens for the signal dies by it in about one start in twenty.
  for (int run = 0; run < 120; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    int line[2];
    ASSERT_EQ(pipe2(line, O_CLOEXEC), 0);
    Child::Options o;
    o.args = {kOrbflip, "-c1", "-s38400", "-t30", "Test", "Caller"};
    o.env = {"KRPC_CONSOLE=none"};
    o.stdinFd = line[0];
    Child door(o);
    close(line[0]);
    ASSERT_TRUE(door.started());
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!CatchesSighup(door.pid()) && std::chrono::steady_clock::now() < end) {
    }
    // Some later after it.
    if (run % 4 == 3) std::this_thread::sleep_for(std::chrono::microseconds(run % 20 * 250));
    door.Signal(SIGHUP);
    EXPECT_EQ(door.Wait(10000ms), 1);
    close(line[1]);
  }
}

// A door on a node's line (pipes) from DOOR.SYS, in a directory of its
// own, at its board with the caller to move.
class AtTheBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(kOrbflip.c_str(), X_OK), 0) << kOrbflip << " is not built";
    char tmpl[] = "/tmp/kr-orbflip-hangup-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::copy_file(kOrbflip, dir_ + "/orbflip");
    std::ofstream f(dir_ + "/DOOR.SYS", std::ios::binary);
    f << "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nTest Caller\r\n";
    for (int line = 11; line < 19; ++line) f << "x\r\n";
    f << "30\r\n";
    f.close();
    nodes_.push_back(
        std::make_unique<NodeProcess>(dir_ + "/orbflip", std::vector<std::string>{}, dir_, NodeProcess::Options{}));
    ASSERT_TRUE(AllSent(nodes_, "Select A Skill Level:")) << ReadFile(dir_ + "/stderr");
    std::this_thread::sleep_for(200ms);
    for (int tries = 0; tries < 5 && !AllSent(nodes_, "<>Your move.", 1s); ++tries) door().Send("N");
    ASSERT_TRUE(door().Has("<>Your move.")) << ReadFile(dir_ + "/stderr");
    std::this_thread::sleep_for(200ms);
  }
  void TearDown() override {
    nodes_.clear();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  NodeProcess& door() { return *nodes_[0]; }
  // The caller clicks (5, 3) until the door answers with `answer` sent
  // after the click.
  bool PlayTheMoveUntil(const std::string& answer) {
    for (int tries = 0; tries < 5; ++tries) {
      const size_t before = door().data().size();
      door().Send(
          "\x0b"
          "0300:0130");
      const auto end = std::chrono::steady_clock::now() + 1s;
      while (std::chrono::steady_clock::now() < end) {
        door().Collect();
        if (door().data().find(answer, before) != std::string::npos) return true;
        std::this_thread::sleep_for(1ms);
      }
    }
    return false;
  }
  // Hangs up; the exit code, and how long the door took to end.
  int HangUpAndTime(std::chrono::milliseconds* took) {
    const auto start = std::chrono::steady_clock::now();
    door().HangUp();
    const int code = door().Wait(5000ms);
    *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return code;
  }
  std::string dir_;
  std::vector<std::unique_ptr<NodeProcess>> nodes_;
};

// The caller's move is shown for a second (its piece flips, "|o" ovals):
// a hang-up in that second ends the door at once.
TEST_F(AtTheBoard, HangUpWhileTheCallersMoveIsShownEndsTheDoorAtOnce) {
  ASSERT_TRUE(PlayTheMoveUntil("|o")) << door().Tail(300);
  std::chrono::milliseconds took{};
  EXPECT_EQ(HangUpAndTime(&took), 1);
  // The move alone stays a second on the screen; a tenth of that, and
  // room for a loaded machine.
  EXPECT_LT(took, 300ms);
  std::printf("ended %lld ms after the hang-up\n", static_cast<long long>(took.count()));
  EXPECT_EQ(door().data().find("<>My move."), std::string::npos);  // it did not go on to reply
}

TEST_F(AtTheBoard, HangUpWhileTheComputerRepliesEndsTheDoorAtOnce) {
  ASSERT_TRUE(PlayTheMoveUntil("<>My move.")) << door().Tail(300);
  std::chrono::milliseconds took{};
  EXPECT_EQ(HangUpAndTime(&took), 1);
  EXPECT_LT(took, 300ms);
  std::printf("ended %lld ms after the hang-up\n", static_cast<long long>(took.count()));
}

}  // namespace
