// tilewick under the Kestrune BBS for a caller without RIPscrip: the BBS's
// console redirection carries the local text screen to the caller, whose
// keys come through the BBS's service.
#include "tests/doorkit/startup/doorstartup_fixture.h"
#include "tests/games/tilewick/program_fixture.h"

namespace tilewick::testing {
namespace {

class TilewickUnderHost : public TilewickRun {
 protected:
  explicit TilewickUnderHost(bool rip = false) {
    bbs::ConfigRecord c = door::testing::CallerOnLine();
    c.Set(bbs::cfg::ripTerminal, rip);
    const std::string config(c.bytes.begin(), c.bytes.end());
    std::ofstream(dir_ + "/CONFIG.KR2", std::ios::binary) << config;
    std::ofstream(dir_ + "/USER.KR2", std::ios::binary)
        << door::testing::UserFile({door::testing::User("SYSOP", 255), door::testing::User("Jane Caller", 10)});
  }
  // The caller's keys, `at` seconds into the run.
  void KeysAt(int seconds, const std::string& keys) {
    vm_.At(pc::sim::Seconds(seconds),
           [this, keys] { host_.input.insert(host_.input.end(), keys.begin(), keys.end()); });
  }
  door::testing::HostDouble host_{vm_.machine()};
};

TEST_F(TilewickUnderHost, ATextCallerPlaysOnTheTextScreen) {
  std::string jumbled, banner;
  std::vector<std::string> commands;
  std::vector<std::vector<std::string>> boxes;
  KeysAt(1, "4");
  KeysAt(2, "1");  // twenty jumble moves, drawn without frames
  vm_.At(pc::sim::Seconds(3), [&] {
    jumbled = LocalBoard(4);
    banner = TextAt(1, 1, 74);
    for (int r = 16; r <= 20; ++r) commands.push_back(TextAt(60, r, 18));
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c) boxes.push_back(BoxAt(r, c));
  });
  KeysAt(4, "\x1bY ");
  ASSERT_EQ(Run({}), 0);
  ASSERT_TRUE(door::CallInfo().underHost);
  EXPECT_EQ(banner, "This game has impressive graphic capabilities that require a RIP terminal.");
  EXPECT_EQ(commands.front(), "^N = New Game     ");
  EXPECT_EQ(jumbled, Picture(Game().puzzle));
  EXPECT_EQ(Game().puzzle.level, 1);
  // Every tile framed, the blank's box clear, wherever the jumble left them.
  const int blank = Game().puzzle.BlankPosition();
  for (int p = 1; p <= 16; ++p) {
    const std::vector<std::string>& box = boxes[size_t(p - 1)];
    if (p == blank) {
      EXPECT_EQ(box, std::vector<std::string>(3, "       "));
    } else {
      EXPECT_EQ(box[0], "\xDA\xC4\xC4\xC4\xC4\xC4\xBF") << p;
      EXPECT_EQ(box[2], "\xC0\xC4\xC4\xC4\xC4\xC4\xD9") << p;
    }
  }
  EXPECT_EQ(host_.output.find("|1U"), std::string::npos);  // no RIP at all
}

class TilewickRipUnderHost : public TilewickUnderHost {
 protected:
  TilewickRipUnderHost() : TilewickUnderHost(true) {}
};

TEST_F(TilewickRipUnderHost, NothingOnTheLocalScreenReachesTheHostsMirror) {
  // The host's console redirection on int 10h: every character written
  // through it would reach the RIP caller as text. Its block keeps the
  // BIOS's own vector, which the game swaps in around local drawing.
  pc::Machine& m = vm_.machine();
  std::string mirrored;
  pc::VectorHook hostVideo(m, 0x10, [&](pc::Regs& r) {
    const uint8_t ah = r.ah();
    if (ah == 0x09 || ah == 0x0A || ah == 0x0E || ah == 0x13) mirrored.push_back(char(r.al()));
    if (ah == 0x06 || ah == 0x07) mirrored += "<scroll>";
    hostVideo.Chain(r);
  });
  auto* block = static_cast<uint8_t*>(m.Resolve(host_.blockAddress(), door::kHostBlockSize));
  const pc::FarPtr bios = hostVideo.previous();
  for (int i = 0; i < 2; ++i) {
    block[door::kHostSavedVideoVector + size_t(i)] = uint8_t(bios.off >> (8 * i));
    block[door::kHostSavedVideoVector + 2 + size_t(i)] = uint8_t(bios.seg >> (8 * i));
  }
  std::string closing;
  KeysAt(1, "4");
  KeysAt(2, "0");
  KeysAt(3, "\x1a");  // the table on the caller's screen only
  KeysAt(4, " ");
  KeysAt(5, "\x1bY");
  vm_.At(pc::sim::Seconds(6), [&] { closing = TextAt(1, 1, 15) + "|" + TextAt(1, 24, 28); });
  KeysAt(7, " ");
  ASSERT_EQ(Run({}), 0);
  ASSERT_TRUE(door::CallInfo().ripActive);
  EXPECT_EQ(mirrored, "");
  // The closing table is written on the operator's screen all the same.
  EXPECT_EQ(closing, "4x4 High Scores|Press any key to continue...");
  EXPECT_NE(host_.output.find("<>4x4 High Scores<>"), std::string::npos);
}

}  // namespace
}  // namespace tilewick::testing
