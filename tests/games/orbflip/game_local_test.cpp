// Whole orbflip runs in local mode: the sysop plays from the scripted
// keyboard and the text screen shows the game.
#include "tests/games/orbflip/program_fixture.h"

namespace orbflip::testing {
namespace {

constexpr char kQuit[] = "\x1bY\x1b";  // ESC, "Abort this Game?" Yes, any key for the high scores

using OrbflipLocal = OrbflipRun;

TEST_F(OrbflipLocal, OpeningScreenAndTheSquareSelectedByKeys) {
  struct Case {
    std::string keys;
    int playedX, playedY;
    int emptyX, emptyY;  // the other diagonal opening move, still free
  };
  const Case cases[] = {
      {"\r", 3, 5, 5, 3},    // the cursor starts on (3, 5)
      {"35", 5, 3, 3, 5},    // row 3, column 5
      {"3953", 3, 5, 5, 3},  // "3" "9" clears; then row 5, column 3
  };
  for (const Case& c : cases) {
    Type("N" + c.keys + kQuit);
    ASSERT_EQ(Run(kLocalArgs), 0) << c.keys;
    const Board& b = Game().board;
    EXPECT_EQ(b[SquareIndex(c.playedX, c.playedY)], kCaller) << c.keys;
    EXPECT_EQ(b[SquareIndex(c.emptyX, c.emptyY)], kEmpty) << c.keys;
    EXPECT_EQ(CountPieces(b, kCaller) + CountPieces(b, kComputer), 6) << c.keys;  // one move each
    EXPECT_EQ(SquareText(c.playedX, c.playedY), "\xDB\xDB");
    EXPECT_EQ(CellAt(SquareColumn(c.playedX), SquareRow(c.playedY)).attr, Attr(15, 2));
    EXPECT_EQ(TextAt(13, 23, 41).find("Game aborted."), size_t(14)) << TextAt(13, 23, 41);
  }
  // The text screen of the last run.
  EXPECT_EQ(TextAt(13, 4, 5), "\xDA\xC4\xC4\xC4\xC4");
  EXPECT_EQ(TextAt(49, 20, 5), "\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(TextAt(13, 6, 6), "\xC3\xC4\xC4\xC4\xC4\xC5");
  EXPECT_EQ(TextAt(15, 3, 1), "1");
  EXPECT_EQ(TextAt(50, 3, 1), "8");
  EXPECT_EQ(TextAt(11, 19, 1), "8");
  EXPECT_EQ(TextAt(64, 3, 6), "Novice");
  EXPECT_EQ(TextAt(4, 7, 2), "\xDB\xDB");
  EXPECT_EQ(CellAt(4, 15).attr, Attr(0, 2));
  EXPECT_EQ(TextAt(2, 6, 6), "\xDA\xC4\xC4\xC4\xC4\xBF");
  const Board& b = Game().board;
  char counts[8];
  std::snprintf(counts, sizeof counts, "%2d", CountPieces(b, kCaller));
  EXPECT_EQ(TextAt(4, 9, 2), counts);
  std::snprintf(counts, sizeof counts, "%2d", CountPieces(b, kComputer));
  EXPECT_EQ(TextAt(4, 17, 2), counts);
  EXPECT_NE(TextAt(60, 6, 13).find("About"), std::string::npos);
  EXPECT_NE(TextAt(60, 18, 13).find("Quit"), std::string::npos);
  EXPECT_EQ(CellAt(60, 6).attr, Attr(14, 6));
}

TEST_F(OrbflipLocal, CursorFrameFollowsTheArrowsAndWraps) {
  Type("N");
  Press(kScanLeft);   // (2, 5)
  Press(kScanLeft);   // (1, 5)
  Press(kScanLeft);   // wraps to (8, 4)
  Press(kScanRight);  // wraps back to (1, 5)
  Type(kQuit);
  ASSERT_EQ(Run(kLocalArgs), 0);
  EXPECT_EQ(Game().cursor, (Cursor{1, 5}));
  EXPECT_EQ(FrameAttrs(1, 5), Frame(kCursorAttr));
  EXPECT_EQ(FrameAttrs(8, 4), Frame(kFrameAttr));
  EXPECT_EQ(FrameAttrs(3, 5), Frame(kFrameAttr));
  // Recolouring kept the glyphs.
  EXPECT_EQ(TextAt(13, 12, 6), "\xC3\xC4\xC4\xC4\xC4\xC5");
  EXPECT_EQ(CountPieces(Game().board, kCaller) + CountPieces(Game().board, kComputer), 4);
}

TEST_F(OrbflipLocal, EscapeAnsweredNoKeepsPlaying) {
  // "N" and ESC both answer No; ENTER then plays.
  Type("N\x1bN\x1b\x1b\r");
  Type(kQuit);
  ASSERT_EQ(Run(kLocalArgs), 0);
  EXPECT_EQ(Game().board[SquareIndex(3, 5)], kCaller);
  EXPECT_EQ(CountPieces(Game().board, kCaller) + CountPieces(Game().board, kComputer), 6);
}

TEST_F(OrbflipLocal, NobodyAtTheKeyboardEndsTheGameWithoutAsking) {
  // After the level nothing is typed: the inactivity limit (5 minutes) ends
  // the game and the program, with no high-score table waiting again.
  Type("N");
  vm_.At(pc::sim::Seconds(15 * 60), [] { pc::rt::Halt(99); });  // still there: the caller was kept on
  ASSERT_EQ(Run(kLocalArgs), 0);
  const uint64_t seconds = vm_.clock().Now() / pc::sim::Seconds(1);
  EXPECT_GE(seconds, 290u);  // one wait of 5400 ticks
  EXPECT_LT(seconds, 6u * 60) << "nobody is kept waiting for the high scores";
  EXPECT_EQ(TextAt(13, 23, 41).find("Game aborted."), size_t(14)) << TextAt(13, 23, 41);
}

TEST_F(OrbflipLocal, HintsFollowTheBoardAndSurviveRedraw) {
  struct Case {
    std::string keys;
    bool hinting;
  };
  const Case cases[] = {
      {"I", true},
      {"I\r", true},   // after a move: old dots gone, new ones drawn
      {"I\rR", true},  // R is the local Redraw button (Ctrl-W)
      {std::string("I\r\x17"), true},
      {"I\rI", false},  // switched off again
  };
  for (const Case& c : cases) {
    Type("N" + c.keys + kQuit);
    ASSERT_EQ(Run(kLocalArgs), 0) << c.keys;
    EXPECT_EQ(Game().hinting, c.hinting);
    MoveMap legal{};
    LegalMoveMap(Game().board, legal, kCaller);
    int dots = 0;
    for (int x = 1; x <= 8; ++x)
      for (int y = 1; y <= 8; ++y) {
        const Side s = Game().board[SquareIndex(x, y)];
        const std::string want = s != kEmpty ? "\xDB\xDB" : (c.hinting && legal[SquareIndex(x, y)]) ? "::" : "  ";
        EXPECT_EQ(SquareText(x, y), want) << c.keys << " at " << x << "," << y;
        dots += want == "::";
      }
    if (c.hinting) {
      EXPECT_GE(dots, 3) << c.keys;
    }
  }
}

TEST_F(OrbflipLocal, CaptureOfEveryPieceWinsWithSixtyFour) {
  // C = 0 after the caller's move: P = 64 although 61 squares are empty.
  const Board b =
      BoardOf({"........", "........", "........", "...W....", "...B....", "........", "........", "........"});
  Type("64");    // row 6, column 4
  Type("\x1b");  // closes the high scores that the win shows
  Type(kQuit);   // "Exit the Game?" Yes, then the table again
  ASSERT_EQ(RunFrom(kLocalArgs, b), 0);
  EXPECT_TRUE(Game().gameOver);
  EXPECT_EQ(HiScorePlace(1, 1), (std::pair<uint8_t, uint8_t>{0x00, 64}));
  EXPECT_EQ(HiScorePlace(1, 2).first, 0xFF);
  EXPECT_GE(vm_.screen().bells(), 3u);  // three beeps for a local winner
  EXPECT_NE(TextAt(13, 23, 41).find("Exiting program."), std::string::npos) << TextAt(13, 23, 41);
}

}  // namespace
}  // namespace orbflip::testing
