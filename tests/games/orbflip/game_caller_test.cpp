// Whole orbflip runs for a caller on COM1: a RIPscrip terminal that clicks
// the board, and a plain terminal that gets the text screen as ANSI.
#include "tests/games/orbflip/program_fixture.h"
#include "tests/support/rip_commands.h"

namespace orbflip::testing {
namespace {

using OrbflipCaller = OrbflipRun;

constexpr char kYourMove[] = "<>Your move.";

// Checks that the texts arrived in this order.
void ExpectInOrder(const std::string& got, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& t : texts) {
    const size_t p = got.find(t, at);
    ASSERT_NE(p, std::string::npos) << "\"" << t << "\" missing after offset " << at;
    at = p + t.size();
  }
}

TEST_F(OrbflipCaller, RipClickReportsPickTheSquareFromTheBoardOrigin) {
  ReactiveCaller& c = Caller(true);
  c.On("Select A Skill Level:", "N")
      .On(kYourMove,
          "\x0b"
          "0300:0150")  // (5, 4): the computer's piece
      .On("$BLIP$",
          "\x0b"
          "0300:0130",
          1000)  // refused with a beep; then (5, 3)
      .On("<>My move.", "")
      .On(kYourMove, "\x1b")
      .On("Abort this Game?", "Y")
      .On("Pieces", "\x1b", 1000);
  ASSERT_EQ(Run(kCallerArgs), 0);
  EXPECT_EQ(c.stepsFired(), 7u);
  EXPECT_EQ(Game().x0, 142);
  EXPECT_EQ(Game().y0, 67);
  EXPECT_EQ(Game().width, 302);
  EXPECT_EQ(Game().height, 206);
  EXPECT_EQ(Game().board[SquareIndex(5, 3)], kCaller);
  EXPECT_EQ(CountPieces(Game().board, kCaller) + CountPieces(Game().board, kComputer), 6);
  const std::string& got = c.received();
  EXPECT_NE(got.find("\x0b$XY$"), std::string::npos);
  // The refused click changed nothing before the beep: no flip animation.
  EXPECT_EQ(c.Between(1, 2).find("|o"), std::string::npos);
  ExpectInOrder(got, {"<>Game aborted."});
  EXPECT_FALSE(Game().cursorShown);
}

// SyncTERM writes "$XY$" in hexadecimal but "$X$" and "$Y$" in decimal: a
// click made from the board's mouse field as SyncTERM sends it plays the
// square clicked.
TEST_F(OrbflipCaller, ASyncTermClickPlaysTheSquareClicked) {
  ReactiveCaller& c = Caller(true, "RIPSCRIP015410");
  std::string click;
  c.On("Select A Skill Level:", "N")
      .OnMade(kYourMove,
              [&](const std::string& got) { return click = kr::testing::SyncTermClick(got, 300, 130); })  // (5, 3)
      .On("<>My move.", "")
      .On(kYourMove, "\x1b")
      .On("Abort this Game?", "Y")
      .On("Pieces", "\x1b", 1000);
  ASSERT_EQ(Run(kCallerArgs), 0);
  EXPECT_EQ(c.stepsFired(), 6u);
  EXPECT_EQ(click,
            "\x0b"
            "0300:0130");
  EXPECT_EQ(Game().board[SquareIndex(5, 3)], kCaller);
  EXPECT_EQ(CountPieces(Game().board, kCaller) + CountPieces(Game().board, kComputer), 6);
  EXPECT_TRUE(kr::testing::OnlyCompatRip(c.received()));
}

TEST_F(OrbflipCaller, AnIdleCallerIsLetGoWithoutTheHighScores) {
  ReactiveCaller& c = Caller(true);
  c.On("Select A Skill Level:", "N");  // then nothing more
  vm_.At(pc::sim::Seconds(15 * 60), [] { pc::rt::Halt(99); });
  ASSERT_EQ(Run(kCallerArgs), 0);
  EXPECT_LT(vm_.clock().Now(), pc::sim::Seconds(6 * 60));
  EXPECT_NE(c.Find("<>Game aborted."), std::string::npos);
  EXPECT_EQ(c.Find("Pieces"), std::string::npos) << "no high-score table after an inactivity end";
}

TEST_F(OrbflipCaller, ComputerWithoutAMoveSaysSo) {
  const Board b =
      BoardOf({"BWWWWBWB", "BBBWWBBW", "WBBWWBBB", ".WBWWBBW", "BBWBWBWW", "WBBWBBWB", "WWWWW.WW", "WWBBBBBW"});
  ReactiveCaller& c = Caller(true);
  c.On(kYourMove, ClickOn(1, 4))
      .On("I have no move", "x")  // any key answers the Ok box
      .On(kYourMove, "\x1b")
      .On("Abort this Game?", "Y")
      .On("Pieces", "\x1b", 1000);
  ASSERT_EQ(RunFrom(kCallerArgs, b), 0);
  EXPECT_EQ(c.stepsFired(), 5u);
  EXPECT_FALSE(Game().gameOver);
  EXPECT_EQ(Game().board[SquareIndex(1, 4)], kCaller);
  // The bar is inverted for the search and back when no move was found.
  const std::string turn = c.Between(0, 1);
  EXPECT_EQ(Count(turn, "<>My move."), 1);
  ExpectInOrder(turn, {"<>My move.", "|1P", "|1P", "I have no move"});
  ExpectInOrder(c.Between(1, 2), {kYourMove});
}

TEST_F(OrbflipCaller, CallerWithoutAMoveIsSkipped) {
  const Board b =
      BoardOf({"WBBBWW.W", "WWBBBWBB", "WBWBBW.W", "WBWWWBBB", "WWBWWWBW", "BBBBB.BB", "WWWBWBBB", "BBWWWBBB"});
  ReactiveCaller& c = Caller(true);
  c.On(kYourMove, ClickOn(7, 3))
      .On("You have no move", "x")
      .On("<>Game Over.", "\x1b", 1000)  // closes the high scores of the finished game
      .Also("\x1b", 3000)                // then leaves
      .On("Exit the Game?", "Y")
      .On("Pieces", "\x1b", 1000);
  ASSERT_EQ(RunFrom(kCallerArgs, b), 0);
  EXPECT_EQ(c.stepsFired(), 5u);
  EXPECT_TRUE(Game().gameOver);
  EXPECT_FALSE(HasLegalMove(Game().board, kCaller) || HasLegalMove(Game().board, kComputer));
  // After the box the computer moved again with no key from the caller.
  // Its second search finds no move: the game is over.
  const std::string afterBox = c.Between(1, 2);
  EXPECT_EQ(Count(afterBox, "<>My move."), 2);
  EXPECT_NE(afterBox.find("|o"), std::string::npos);  // its flip animation
  EXPECT_EQ(HiScorePlace(1, 1).first, 0x00);
}

TEST_F(OrbflipCaller, LastMoveFillsTheBoardAndWins) {
  const Board b =
      BoardOf({"BWWWWWWW", "WWWWWWWW", "WWWWWWWW", "WWWWWWWW", "WWWWWWWW", "WWWWWWWW", "WWWWWWWW", "WWWWWWB."});
  ReactiveCaller& c = Caller(true);
  c.On(kYourMove, ClickOn(8, 8))
      .On("We have a winner!!!", "\x1b", 1000)
      .Also("\x1b", 3000)
      .On("Exit the Game?", "Y")
      .On("Pieces", "\x1b", 1000);
  ASSERT_EQ(RunFrom(kCallerArgs, b), 0);
  EXPECT_EQ(c.stepsFired(), 4u);
  ExpectInOrder(c.Between(0, -1), {"<>My move.", "<>Game Over.", "<>We have a winner!!!", "$MUSIC$", "$MUSIC$",
                                   "$MUSIC$", "Novice High Scores"});
  EXPECT_EQ(HiScorePlace(1, 1), (std::pair<uint8_t, uint8_t>{0x00, 63}));
  ExpectInOrder(c.Between(1, -1), {"Exit the Game?", "<>Exiting program.", "Novice High Scores"});
}

TEST_F(OrbflipCaller, AboutAndHelpBoxes) {
  ReactiveCaller& c = Caller(true);
  c.On("Select A Skill Level:", "N")
      .On(kYourMove, "A")
      .On("v1.01", "xH")  // closes the about box, then asks for help
      .On("with the most pieces wins.", "x")
      .On(kYourMove, "\x1b")  // the game screen is drawn again after the help
      .On("Abort this Game?", "Y")
      .On("Pieces", "\x1b", 1000);
  ASSERT_EQ(Run(kCallerArgs), 0);
  EXPECT_EQ(c.stepsFired(), 7u);
  EXPECT_NE(c.Between(1, 2).find("Kestrune Orbflip v1.01"), std::string::npos);
  const std::string help = c.Between(2, 3);
  ExpectInOrder(help, {"Kestrune Orbflip Help"});
  for (const std::string& line : HelpLines())
    if (!line.empty()) ExpectInOrder(help, {line});
  EXPECT_NE(c.Between(3, 4).find("<>Initializing the Game"), std::string::npos);
}

TEST_F(OrbflipCaller, TextCallerPlaysOnTheAnsiScreen) {
  ReactiveCaller& c = Caller(false);
  c.On("Select A Skill Level:", "N")
      .On("Your move.", "35")
      .On("My move.", "")
      .On("Your move.", "\x1b", 1000)
      .On("Abort this Game?", "Y", 1000)
      .On("Pieces", "\x1b", 1000);
  ASSERT_EQ(Run(kCallerArgs), 0);
  EXPECT_EQ(c.stepsFired(), 6u);
  EXPECT_EQ(Game().board[SquareIndex(5, 3)], kCaller);
  const std::string& got = c.received();
  EXPECT_NE(got.find("\x1b["), std::string::npos);
  EXPECT_EQ(got.find("|1M"), std::string::npos);  // no RIP for this caller
  EXPECT_TRUE(Game().cursorShown);
}

TEST_F(OrbflipCaller, CarrierLostMidGameEndsWithCodeOne) {
  ReactiveCaller& c = Caller(true);
  c.On("Select A Skill Level:", "N").HangUpOn(kYourMove);
  EXPECT_EQ(Run(kCallerArgs), 1);
  const std::string hsc = ReadHiScoreFile();
  ASSERT_EQ(hsc.size(), 141u + 30 * 128);
  EXPECT_EQ(HiScorePlace(1, 1).first, 0xFF);
}

}  // namespace
}  // namespace orbflip::testing
