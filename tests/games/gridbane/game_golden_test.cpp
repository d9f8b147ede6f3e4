// The RIPscrip bytes a caller receives, against the golden files in
// tests/golden/. To write the files anew after an intended change:
//
//   KR_UPDATE_GOLDEN=1 build/tests/test_gridbane --gtest_filter='GridbaneGolden.*'
//
// then review the difference with git diff before committing it.
#include "tests/games/gridbane/program_fixture.h"
#include "tests/support/golden.h"

namespace gridbane::testing {
namespace {

using kr::testing::CheckGolden;
using GridbaneGolden = GridbaneRun;

// Each picture for both kinds of RIPscrip terminal: the reference terminal
// (vendor 00) and one without RIP_COPY_REGION (vendor 10, as SyncTERM).
struct Terminal {
  const char* reply;
  const char* prefix;  // of the golden files
};
constexpr Terminal kTerminals[] = {{"RIPSCRIP015400", "gridbane_"}, {"RIPSCRIP015410", "gridbane_compat_"}};

constexpr char kEndScene[] = "|#|#|#\r\n";
constexpr char kStart[] = "<>Start Sweeping\\!\r\n";

TEST_F(GridbaneGolden, SkillMenuAndAFreshBoardAtEachLevel) {
  struct Case {
    char key;
    const char* file;
  };
  for (const Terminal& t : kTerminals) {
    for (const Case& k : {Case{'N', "novice.rip"}, Case{'I', "intermediate.rip"}, Case{'E', "expert.rip"}}) {
      ReactiveCaller& c = Caller(true, t.reply);
      c.On(kEndScene, std::string(1, k.key))  // 0: the skill menu is drawn
          .On(kStart, "\x1b")                 // 1: the fresh board
          .On("Abort this Grid?", "Y")
          .On("Time", "\x1b", 1000);
      ASSERT_EQ(Run(kCallerArgs), 0);
      ASSERT_EQ(c.stepsFired(), 4u);
      if (k.key == 'N') CheckGolden(std::string(t.prefix) + "skill_menu.rip", c.Between(-1, 0));
      CheckGolden(t.prefix + std::string(k.file), c.Between(0, 1));
    }
  }
}

TEST_F(GridbaneGolden, FloodClearThenTheRedrawnBoard) {
  for (const Terminal& t : kTerminals) {
    const std::vector<std::string> rows{"........", "........", "....*...", "........",
                                        "........", "........", "**......", "********"};
    ReactiveCaller& c = Caller(true, t.reply);
    c.On(kStart, "")
        .On(kStart, ReportOn(1, 0, 0))  // 1: this board; uncover (0, 0)
        .Also("\x17", 1000)             //    Ctrl-W
        .On(kStart, "\x1b")             // 2: redrawn
        .On("Abort this Grid?", "Y")
        .On("Time", "\x1b", 1000);
    ASSERT_EQ(RunOn(kCallerArgs, 1, rows), 0);
    ASSERT_EQ(c.stepsFired(), 5u);
    CheckGolden(t.prefix + std::string("flood_clear.rip"), c.Between(1, 2));
  }
}

TEST_F(GridbaneGolden, BlammoWithTheReveal) {
  for (const Terminal& t : kTerminals) {
    ReactiveCaller& c = Caller(true, t.reply);
    c.On(kStart, "")
        .On(kStart, ReportOn(1, 6, 1, '\x0a'))  // 1: a wrong mark on (6, 1)
        .Also(ReportOn(1, 5, 0, '\x0a'), 500)   //    a right one on the mine at (5, 0)
        .Also(ReportOn(1, 2, 2), 1000)          //    then the mine at (2, 2)
        .On("$ALARM$\r\n", "\x1b", 500)         // 2: the reveal is over
        .On("Exit the Game?", "Y")
        .On("Time", "\x1b", 1000);
    ASSERT_EQ(RunOn(kCallerArgs, 1, {".....*..", "........", "..*....*", "........", "*......."}), 0);
    ASSERT_EQ(c.stepsFired(), 5u);
    CheckGolden(t.prefix + std::string("blammo.rip"), c.Between(1, 2));
  }
}

TEST_F(GridbaneGolden, HighScoreTableAfterAWin) {
  for (const Terminal& t : kTerminals) {
    const std::vector<std::string> rows{"........", "........", "........", "........",
                                        "........", "........", "FF*.....", "FFFFFFFF"};
    ReactiveCaller& c = Caller(true, t.reply);
    c.On(kStart, "")
        .On(kStart, ReportOn(1, 0, 0))
        .Also(ReportOn(1, 2, 6, '\x0a'), 7000)
        .On("seconds\r\n", "\x1b", 1000)  // 2: "You took 7 seconds"; the table follows
        .Also("\x1b", 3000)
        .On("Exit the Game?", "Y")
        .On("Time", "\x1b", 1000);
    ASSERT_EQ(RunOn(kCallerArgs, 1, rows), 0);
    ASSERT_EQ(c.stepsFired(), 5u);
    // The table, up to the restore of the caller's mouse fields as it closes.
    const std::string after = c.Between(2, 3);
    const std::string closed = "$RMF$\r\n";
    ASSERT_NE(after.find(closed), std::string::npos);
    CheckGolden(t.prefix + std::string("high_scores.rip"), after.substr(0, after.find(closed) + closed.size()));
  }
}

}  // namespace
}  // namespace gridbane::testing
