// The RIPscrip bytes a caller receives, against the golden files in
// tests/golden/. To write the files anew after an intended change:
//
//   KR_UPDATE_GOLDEN=1 build/tests/test_orbflip --gtest_filter='OrbflipGolden.*'
//
// then review the difference with git diff before committing it.
#include "tests/games/orbflip/program_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/rip_commands.h"

namespace orbflip::testing {
namespace {

using kr::testing::CheckGolden;

using OrbflipGolden = OrbflipRun;

constexpr char kEndScene[] = "|#|#|#\r\n";
constexpr char kYourMove[] = "<>Your move.\r\n";

TEST_F(OrbflipGolden, SkillMenuOpeningScreenAndAMove) {
  ReactiveCaller& c = Caller(true);
  c.On(kEndScene, "N")  // 0: the skill menu is drawn
      .On(kYourMove,
          "\x0b"
          "0300:0130")              // 1: the opening screen; click (5, 3)
      .On("<>My move.", "")         // 2
      .On(kYourMove, "\x1b")        // 3: the computer answered
      .On("Abort this Game?", "Y")  // 4
      .On("Pieces", "\x1b", 1000);  // 5
  ASSERT_EQ(Run(kCallerArgs), 0);
  ASSERT_EQ(c.stepsFired(), 6u);
  CheckGolden("orbflip_skill_menu.rip", c.Between(-1, 0));
  CheckGolden("orbflip_opening.rip", c.Between(0, 1));
  CheckGolden("orbflip_move.rip", c.Between(1, 3));
}

TEST_F(OrbflipGolden, HighScoreTableAfterAWin) {
  const Board b =
      BoardOf({"........", "........", "........", "...W....", "...B....", "........", "........", "........"});
  ReactiveCaller& c = Caller(true);
  c.On(kYourMove, ClickOn(4, 6))
      .On("<>We have a winner!!!", "\x1b", 1000)  // the new entry, highlighted
      .Also("\x1b", 3000)
      .On("Exit the Game?", "Y")
      .On("Pieces", "\x1b", 1000);
  ASSERT_EQ(RunFrom(kCallerArgs, b), 0);
  ASSERT_EQ(c.stepsFired(), 4u);
  CheckGolden("orbflip_high_scores.rip", c.Between(1, 2));
}

// SyncTERM (vendor 10) has no RIP_COPY_REGION, RIPtermJS no region text:
// every screen of the game reaches them without either, drawn with what
// both have.
TEST_F(OrbflipGolden, EveryScreenOnATerminalWithoutCopyRegion) {
  ReactiveCaller& c = Caller(true, "RIPSCRIP015410");
  c.On(kEndScene, "N")             // 0: the skill menu
      .On(kYourMove, "H")          // 1: the opening screen; help
      .On(kEndScene, "x")          // 2: the help box; closed
      .On(kYourMove, "A")          // 3: the screen drawn again; about
      .On(kEndScene, "@")          // 4: the about box; its animation
      .On("KR_MAIN.ICN\r\n", "1")  // 5
      .On(kEndScene, "x")          // 6: the end of the animation
      .On(kYourMove, "S")          // 7: the screen drawn again; high scores
      .On(kEndScene, "x")          // 8: the table; closed, then leave
      .Also("\x1b", 1000)
      .On("Abort this Game?", "Y")  // 9
      .On("Pieces", "\x1b", 1000);  // 10: the table at the end
  ASSERT_EQ(Run(kCallerArgs), 0);
  ASSERT_EQ(c.stepsFired(), 11u);
  EXPECT_EQ(door::CallInfo().ripTerminal, door::RipTerminal::kCompat);
  for (int step = -1; step < 11; ++step)
    EXPECT_TRUE(kr::testing::OnlyCompatRip(c.Between(step, step + 1))) << "after step " << step;
  EXPECT_TRUE(kr::testing::OnlyCompatRip(c.received()));
  // No RIP_RESET_WINDOWS until the end, which hands the caller back: after
  // the saved text window, the border flag goes on and the BBS's mouse
  // fields are killed, before anything is drawn.
  EXPECT_EQ(kr::testing::CountRipCommands(c.received(), "*"), 1u);
  EXPECT_NE(c.Between(-1, 0).find("$STW$|N01|1K|w0000000000"), std::string::npos);
  const std::vector<kr::testing::RipCommand> cmds = kr::testing::RipCommands(c.received());
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].code + cmds[0].args,
            "1\x1b"
            "0000$STW$");
  EXPECT_EQ(cmds[1].code + cmds[1].args, "N01");
  EXPECT_EQ(cmds[2].code, "1K");
  EXPECT_TRUE(c.received().ends_with("|1K|*\r\n"));
  CheckGolden("orbflip_skill_menu_compat.rip", c.Between(-1, 0));
  CheckGolden("orbflip_opening_compat.rip", c.Between(0, 1));
  CheckGolden("orbflip_help_closed_compat.rip", c.Between(2, 3));
}

}  // namespace
}  // namespace orbflip::testing
