// Several BBS nodes running orbflip at once from DOOR.SYS drop files, each a
// process of its own, over one ORBFLIP.HSC beside the program: games that end
// at the same moment, doors that start on a missing file together, and a
// disk too full for the new file.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/node_process.h"
#include "tests/support/process.h"

namespace {

using kr::testing::AllSent;
using kr::testing::NodeProcess;
using kr::testing::ReadFile;
namespace fs = std::filesystem;

constexpr size_t kNewFileSize = 141 + 30 * 128;

// The program directory (a copy of the program, and ORBFLIP.HSC) and one
// directory per node holding its DOOR.SYS for "NODE n" on COM1.
class Bbs {
 public:
  explicit Bbs(const std::string& program) {
    char tmpl[] = "/tmp/kr-orbflip-nodes-XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::create_directory(dir_ + "/doors");
    fs::copy_file(program, this->program());
  }
  ~Bbs() { fs::remove_all(dir_); }
  std::string program() const { return dir_ + "/doors/orbflip"; }
  std::string hiScorePath() const { return dir_ + "/doors/ORBFLIP.HSC"; }
  std::string NodeDir(int n) const {
    const std::string d = dir_ + "/node" + std::to_string(n);
    if (!fs::exists(d)) {
      fs::create_directory(d);
      std::ofstream f(d + "/DOOR.SYS", std::ios::binary);
      f << "COM1:\r\n38400\r\n8\r\n" << n << "\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nNODE " << n << "\r\n";
      for (int line = 11; line < 19; ++line) f << "x\r\n";
      f << "30\r\n";
    }
    return d;
  }
  std::unique_ptr<NodeProcess> Start(int n, NodeProcess::Options options = {}) const {
    return std::make_unique<NodeProcess>(program(), std::vector<std::string>{}, NodeDir(n), options);
  }
  // The door directory's names other than the program.
  std::set<std::string> DoorFiles() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ + "/doors"))
      if (e.path().filename() != "orbflip") names.insert(e.path().filename().string());
    return names;
  }

 private:
  std::string dir_;
};

// The names in the used places of table 1 (Novice).
std::multiset<std::string> NoviceNames(const std::string& file) {
  std::multiset<std::string> names;
  for (int place = 0; place < 10 && 141 + 128 * size_t(place + 1) <= file.size(); ++place) {
    const char* e = file.data() + 141 + 128 * place;
    if (uint8_t(e[0]) == 0) names.insert(std::string(e + 2, uint8_t(e[1])));
  }
  return names;
}

// Sends `key` to every node, and again to a node that has not answered
// with `answer` a second later (one slow to reach its key wait drops what
// came before).
void SendToAll(std::vector<std::unique_ptr<NodeProcess>>& nodes, const std::string& key, const std::string& answer) {
  for (auto& node : nodes) node->Send(key);
  for (int again = 0; again < 5 && !AllSent(nodes, answer, std::chrono::milliseconds(1000)); ++again)
    for (auto& node : nodes)
      if (!node->Has(answer)) node->Send(key);
}

const std::string kEndgame = std::string(KR_BIN_DIR) + "/orbflip_endgame";
const std::string kOrbflip = std::string(KR_BIN_DIR) + "/orbflip";

TEST(OrbflipNodes, TenGamesEndingAtOnceKeepAllTenScores) {
  ASSERT_EQ(access(kEndgame.c_str(), X_OK), 0) << kEndgame << " is not built";
  // The nodes' clicks land together and each game ends a second later on
  // the same clock tick; the scores are written back within milliseconds
  // of each other. Rounds catch an unlocked read-modify-write.
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Bbs bbs(kEndgame);
    std::vector<std::unique_ptr<NodeProcess>> nodes;
    for (int n = 1; n <= 10; ++n) nodes.push_back(bbs.Start(n));
    ASSERT_TRUE(AllSent(nodes, "<>Your move."));
    // The key wait drops what came before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SendToAll(nodes,
              "\x0b"
              "0152:0077",
              "<>My move.");  // the top left square
    // Shown after the insertion; the nodes may wait for the lock in turn.
    const bool shown = AllSent(nodes, "Novice High Scores", std::chrono::milliseconds(40000));
    for (int n = 1; n <= 10 && !shown; ++n)
      if (NodeProcess& node = *nodes[size_t(n - 1)]; !node.Has("Novice High Scores"))
        ADD_FAILURE() << "node " << n << ": " << ReadFile(bbs.NodeDir(n) + "/stderr")
                      << " last sent: " << node.Tail(200);
    ASSERT_TRUE(shown);
    for (auto& node : nodes) node->HangUp();
    for (auto& node : nodes) EXPECT_EQ(node->Wait(), 1);  // the caller went away
    const std::multiset<std::string> names = NoviceNames(ReadFile(bbs.hiScorePath()));
    std::multiset<std::string> expected;
    for (int n = 1; n <= 10; ++n) expected.insert("NODE " + std::to_string(n));
    EXPECT_EQ(names, expected);
  }
}

TEST(OrbflipNodes, EightDoorsCreatingTheFileAtOnceAllReachTheirBoard) {
  ASSERT_EQ(access(kOrbflip.c_str(), X_OK), 0) << kOrbflip << " is not built";
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Bbs bbs(kOrbflip);
    std::vector<std::unique_ptr<NodeProcess>> nodes;
    for (int n = 1; n <= 8; ++n) nodes.push_back(bbs.Start(n));
    ASSERT_TRUE(AllSent(nodes, "Select A Skill Level:"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The skill opens (and first creates) the file.
    SendToAll(nodes, "N", "Initializing the Game");
    EXPECT_TRUE(AllSent(nodes, "<>Your move."));
    for (auto& node : nodes) node->HangUp();
    for (auto& node : nodes) EXPECT_EQ(node->Wait(), 1);
    EXPECT_EQ(bbs.DoorFiles(), std::set<std::string>{"ORBFLIP.HSC"});
    const std::string file = ReadFile(bbs.hiScorePath());
    EXPECT_EQ(file.size(), kNewFileSize);
    EXPECT_TRUE(NoviceNames(file).empty());
  }
}

// The door directory as a tmpfs of its own with no room left, grown on
// request; unmounted with this object. Only when asked for
// (KR_TEST_MOUNT_TMPFS=1, as root): a test killed meanwhile would leave it
// mounted.
class FullTmpfs {
 public:
  static bool Asked() {
    const char* asked = std::getenv("KR_TEST_MOUNT_TMPFS");
    return asked && std::string(asked) == "1";
  }
  explicit FullTmpfs(const Bbs& bbs) : dir_(fs::path(bbs.program()).parent_path().string()) {
    if (!Asked() || geteuid() != 0) return;
    const std::string saved = dir_ + ".program";
    fs::rename(bbs.program(), saved);
    if (Shell("mount -t tmpfs -o size=64m kr-test " + dir_ + " 2>/dev/null") != 0) {
      fs::rename(saved, bbs.program());
      return;
    }
    mounted_ = true;
    fs::copy_file(saved, bbs.program());
    fs::remove(saved);
    // Exactly the pages the program takes: the smallest size the mount
    // accepts, with not one page to spare.
    for (uintmax_t pages = (fs::file_size(bbs.program()) + 4095) / 4096; !ok_ && pages < 1u << 20; ++pages)
      ok_ = Shell("mount -o remount,size=" + std::to_string(pages * 4096) + " " + dir_ + " 2>/dev/null") == 0;
  }
  ~FullTmpfs() {
    if (mounted_) Shell("umount " + dir_);
  }
  bool ok() const { return ok_; }
  void MakeRoom() { Shell("mount -o remount,size=64m " + dir_); }

 private:
  static int Shell(const std::string& cmd) { return kr::testing::Shell(cmd); }
  std::string dir_;
  bool mounted_ = false, ok_ = false;
};

TEST(OrbflipNodes, AFullDiskLeavesNoFileAndTheNextStartWorks) {
  ASSERT_EQ(access(kOrbflip.c_str(), X_OK), 0) << kOrbflip << " is not built";
  for (bool tmpfs : {false, true}) {
    SCOPED_TRACE(tmpfs ? "a full tmpfs" : "a file-size limit");
    Bbs bbs(kOrbflip);
    std::unique_ptr<FullTmpfs> disk;
    NodeProcess::Options full;
    if (tmpfs) {
      disk = std::make_unique<FullTmpfs>(bbs);
      if (!disk->ok()) {
        std::printf("%s: only the file-size limit was tried\n",
                    FullTmpfs::Asked() ? "no tmpfs could be mounted (not root?)" : "KR_TEST_MOUNT_TMPFS=1 not set");
        continue;
      }
    } else {
      // Room for less than the new file: its records cannot be written.
      full.fileSizeLimit = 2048;
    }
    {
      std::vector<std::unique_ptr<NodeProcess>> one;
      one.push_back(bbs.Start(1, full));
      ASSERT_TRUE(AllSent(one, "Select A Skill Level:"));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      int code = -1;
      for (int tries = 0; tries < 5 && code == -1; ++tries) {
        one[0]->Send("N");
        code = one[0]->Wait(std::chrono::milliseconds(1000));
      }
      EXPECT_EQ(code, 0);
      EXPECT_NE(ReadFile(bbs.NodeDir(1) + "/stderr").find("Error creating "), std::string::npos)
          << ReadFile(bbs.NodeDir(1) + "/stderr");
      EXPECT_EQ(bbs.DoorFiles(), std::set<std::string>{});
    }
    if (disk) disk->MakeRoom();
    // The next start works; so does one that finds an empty file, as an
    // interrupted creation of an older version left it.
    for (bool emptyFileLeft : {false, true}) {
      SCOPED_TRACE(emptyFileLeft ? "0-byte file left" : "no file");
      if (emptyFileLeft) std::ofstream(bbs.hiScorePath(), std::ios::trunc);
      std::vector<std::unique_ptr<NodeProcess>> one;
      one.push_back(bbs.Start(2));
      ASSERT_TRUE(AllSent(one, "Select A Skill Level:"));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      SendToAll(one, "N", "Initializing the Game");
      EXPECT_TRUE(AllSent(one, "<>Your move.")) << ReadFile(bbs.NodeDir(2) + "/stderr");
      one[0]->HangUp();
      EXPECT_EQ(one[0]->Wait(), 1);
      EXPECT_EQ(ReadFile(bbs.hiScorePath()).size(), kNewFileSize);
      EXPECT_EQ(bbs.DoorFiles(), std::set<std::string>{"ORBFLIP.HSC"});
      fs::remove(bbs.hiScorePath());
    }
  }
}

// A BBS that writes only DOOR32.SYS and hands the door its caller's telnet
// connection as descriptor 3.
TEST(OrbflipNodes, Door32SysCallerOnAnInheritedSocket) {
  ASSERT_EQ(access(kOrbflip.c_str(), X_OK), 0) << kOrbflip << " is not built";
  Bbs bbs(kOrbflip);
  const std::string dir = bbs.NodeDir(1);
  fs::remove(dir + "/DOOR.SYS");
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  std::ofstream(dir + "/DOOR32.SYS", std::ios::binary)
      << "2\r\n3\r\n115200\r\nTest BBS\r\n7\r\nJane Doe\r\nJD\r\n20\r\n30\r\n1\r\n1\r\n";
  NodeProcess::Options o;
  o.passFd = sv[1];
  o.ripTerminal = false;  // the caller is on the socket, not on the pipes
  NodeProcess door(bbs.program(), {}, dir, o);
  ASSERT_TRUE(door.started());
  close(sv[1]);
  // The BBS has negotiated telnet with its caller: the door offers nothing
  // of its own, and the RIPscrip query is the first thing the caller gets.
  std::string got;
  auto waitFor = [&](const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{sv[0], POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(sv[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got.find(text) != std::string::npos;
  };
  ASSERT_TRUE(waitFor("RIP?\x1b[!")) << ReadFile(dir + "/stderr");
  EXPECT_EQ(got.find('\xFF'), std::string::npos);
  EXPECT_EQ(got.rfind("RIP?", 0), 0u);
  ASSERT_EQ(write(sv[0], "RIPSCRIP015400", 14), 14);
  EXPECT_TRUE(waitFor("Select A Skill Level:"));
  close(sv[0]);  // the caller hangs up
  EXPECT_EQ(door.Wait(), 1);

  // A handle the door did not get: one line, exit code 1.
  std::ofstream(dir + "/DOOR32.SYS", std::ios::binary)
      << "2\r\n42\r\n115200\r\nTest BBS\r\n7\r\nJane Doe\r\nJD\r\n20\r\n30\r\n1\r\n1\r\n";
  NodeProcess orphan(bbs.program(), {}, dir, NodeProcess::Options{});
  EXPECT_EQ(orphan.Wait(), 1);
  EXPECT_EQ(ReadFile(dir + "/stderr"), "ERROR: DOOR32.SYS line 2: descriptor 42 is not open\n");
}

}  // namespace
