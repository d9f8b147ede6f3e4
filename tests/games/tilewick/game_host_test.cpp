// tilewick under the Kestrune BBS for a caller without RIPscrip: the BBS's
// console redirection carries the local text screen to the caller, whose
// keys come through the BBS's service.
#include "tests/doorkit/startup/doorstartup_fixture.h"
#include "tests/games/tilewick/program_fixture.h"

namespace tilewick::testing {
namespace {

class TilewickUnderHost : public TilewickRun {
 protected:
  TilewickUnderHost() {
    bbs::ConfigRecord c = door::testing::CallerOnLine();
    c.Set(bbs::cfg::ripTerminal, false);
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

}  // namespace
}  // namespace tilewick::testing
