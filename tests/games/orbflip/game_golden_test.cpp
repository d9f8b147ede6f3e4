// The RIPscrip bytes a caller receives, against the golden files in
// tests/golden/. To write the files anew after an intended change:
//
//   KR_UPDATE_GOLDEN=1 build/tests/test_orbflip --gtest_filter='OrbflipGolden.*'
//
// then review the difference with git diff before committing it.
#include "tests/games/orbflip/program_fixture.h"
#include "tests/support/golden.h"

namespace orbflip::testing {
namespace {

using kr::testing::CheckGolden;

using OrbflipGolden = OrbflipRun;

constexpr char kEndScene[] = "|#|#|#\r\n";
constexpr char kYourMove[] = "<>Your move.\r\n";

TEST_F(OrbflipGolden, SkillMenuOpeningScreenAndAMove) {
  ReactiveCaller& c = Caller(true);
  c.On(kEndScene, "N")                       // 0: the skill menu is drawn
      .On(kYourMove, "\x0b" "0300:0130")     // 1: the opening screen; click (5, 3)
      .On("<>My move.", "")                  // 2
      .On(kYourMove, "\x1b")                 // 3: the computer answered
      .On("Abort this Game?", "Y")           // 4
      .On("Pieces", "\x1b", 1000);           // 5
  ASSERT_EQ(Run(kCallerArgs), 0);
  ASSERT_EQ(c.stepsFired(), 6u);
  CheckGolden("orbflip_skill_menu.rip", c.Between(-1, 0));
  CheckGolden("orbflip_opening.rip", c.Between(0, 1));
  CheckGolden("orbflip_move.rip", c.Between(1, 3));
}

TEST_F(OrbflipGolden, HighScoreTableAfterAWin) {
  const Board b = BoardOf({"........", "........", "........", "...W....", "...B....", "........", "........",
                           "........"});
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

}  // namespace
}  // namespace orbflip::testing
