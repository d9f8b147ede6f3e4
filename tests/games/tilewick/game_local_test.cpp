// Whole tilewick runs in local mode: the sysop plays from the scripted
// keyboard and the text screen shows the boxed letters.
#include "tests/games/tilewick/program_fixture.h"

namespace tilewick::testing {
namespace {

using TilewickLocal = TilewickRun;

constexpr char kSwapped[] = "BACDEFGHIJKLMNO.";  // A and B swapped: never solved by the arrows below

TEST_F(TilewickLocal, TheQuestionsTheBoxedLettersAndAMoveByLetter) {
  // Each step looks at the screen while the program waits for a key, then
  // types the next keys.
  std::vector<std::string> status;
  auto row23 = [&] { status.push_back(TextAt(15, 23, 40)); };
  std::string before, after, typed;
  std::vector<std::string> tile, blank, commands;
  vm_.At(pc::sim::Seconds(1), [&] {
    row23();
    Type("5");
  });
  vm_.At(pc::sim::Seconds(2), [&] {
    row23();
    Type("2");
  });
  vm_.At(pc::sim::Seconds(3), [&] {
    row23();
    const Puzzle& pz = Game().puzzle;
    before = LocalBoard(5);
    EXPECT_EQ(before, Picture(pz));
    const int b = pz.BlankPosition();
    blank = BoxAt(pz.Row(b), pz.Column(b));
    const int a = pz.position[1];  // tile A
    tile = BoxAt(pz.Row(a), pz.Column(a));
    for (int r = 16; r <= 20; ++r) commands.push_back(TextAt(60, r, 18));
    for (int n = 1; n < pz.Tiles(); ++n)
      if (IsNextToBlank(pz, n)) typed = std::string(1, char(std::tolower(TileLabel(n, pz.Tiles()))));
    Type(typed + "\x14");
  });
  vm_.At(pc::sim::Seconds(4), [&] {
    row23();  // the turns box
    after = LocalBoard(5);
    Type("O\x1b");
  });
  vm_.At(pc::sim::Seconds(5), [&] {
    row23();
    Type("Y");
  });
  vm_.At(pc::sim::Seconds(6), [&] { Type(" "); });
  ASSERT_EQ(Run(kLocalArgs), 0);

  EXPECT_EQ(status, (std::vector<std::string>{
                        "Select A Puzzle Size (4/5/6):           ",
                        "Enter jumble factor (0-9):              ",
                        "Ok, now put it back the way it was.     ",
                        "You have used 1 turns.                  ",
                        "Abort this Puzzle?                      ",
                    }));
  EXPECT_EQ(Game().puzzle.level, 2);
  EXPECT_EQ(Game().puzzle.turns, 1);
  EXPECT_EQ(after, Picture(Game().puzzle));
  EXPECT_NE(after, before);
  EXPECT_EQ(blank, (std::vector<std::string>(3, "       ")));
  ASSERT_EQ(tile.size(), 3u);
  EXPECT_EQ(tile[0], "\xDA\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(tile[1], "\xB3  A  \xB3");
  EXPECT_EQ(tile[2], "\xC0\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(commands, (std::vector<std::string>{"^N = New Game     ", "^W = Redraw Screen", "^T = Turns Used   ",
                                                "^Z = High Scores  ", "ESC= Quit         "}));
  // The closing table, as plain lines.
  EXPECT_EQ(TextAt(1, 1, 16), "5x5 High Scores ");
  EXPECT_EQ(TextAt(1, 2, 59), std::string(kScoreHeader));
  EXPECT_EQ(TextAt(1, 24, 28), "Press any key to continue...");
}

TEST_F(TilewickLocal, BoxesAndTablesGiveTheBoardBackAfterwards) {
  // Ctrl-Z: the plain table; Ctrl-A: the about box named on the status
  // row; each time the text screen is rebuilt after the key.
  std::vector<std::string> seen;
  auto look = [&](const std::string& keys) {
    seen.push_back(TextAt(1, 1, 16) + "|" + TextAt(15, 23, 24) + "|" + LocalBoard(4));
    Type(keys);
  };
  vm_.At(pc::sim::Seconds(1), [&] { look("\x1a"); });
  vm_.At(pc::sim::Seconds(2), [&] { look(" "); });
  vm_.At(pc::sim::Seconds(3), [&] { look("\x01"); });
  vm_.At(pc::sim::Seconds(4), [&] { look("x"); });
  vm_.At(pc::sim::Seconds(5), [&] { look("\x1bY "); });
  Type("0");
  ASSERT_EQ(RunFrom(kLocalArgs, 4, [](Puzzle& pz) { SetBoard(pz, kSwapped); }), 0);
  ASSERT_EQ(seen.size(), 5u);
  const std::string banner = "Local mode. Grap";
  EXPECT_EQ(seen[0], banner + "|Ok, now put it back the |" + kSwapped);
  EXPECT_EQ(seen[1].substr(0, 16), "4x4 High Scores ");
  EXPECT_EQ(seen[2], banner + "|Ok, now put it back the |" + kSwapped);
  EXPECT_EQ(seen[3], banner + "|About Kestrune Tilewick |" + kSwapped);
  EXPECT_EQ(seen[4], banner + "|Ok, now put it back the |" + kSwapped);
}

TEST_F(TilewickLocal, ArrowsAtTheCornerMoveOnlyTheTilesThatAreThere) {
  struct Case {
    const char* name;
    std::vector<pc::bios::Key> keys;
    const char* picture;
    int turns;
  };
  const pc::bios::Key up{0, kScanUp}, down{0, kScanDown}, left{0, kScanLeft}, right{0, kScanRight};
  auto ctrl = [](char c) { return pc::bios::Key{uint8_t(c - '@'), 0}; };
  const Case cases[] = {
      {"Up: nothing below the blank", {up}, kSwapped, 0},
      {"Left: nothing right of it", {left}, kSwapped, 0},
      {"Down: L comes down", {down}, "BACDEFGHIJK.MNOL", 1},
      {"Right: O goes right", {right}, "BACDEFGHIJKLMN.O", 1},
      {"Down, Up: L down and back", {down, up}, kSwapped, 2},
      {"Ctrl-E and Ctrl-S: nothing", {ctrl('E'), ctrl('S')}, kSwapped, 0},
      {"Ctrl-X, Ctrl-D", {ctrl('X'), ctrl('D')}, "BACDEFGHIJ.KMNOL", 2},
      {"Alt-Up and Ctrl-PgUp are no arrows", {pc::bios::Key{0, 0x98}, pc::bios::Key{0, 0x84}}, kSwapped, 0},
      {"Enter and Tab do nothing", {ctrl('M'), ctrl('I')}, kSwapped, 0},
  };
  for (const Case& c : cases) {
    Type("0");  // the mix-up factor
    for (const pc::bios::Key& k : c.keys) vm_.keyboard().Push(k);
    Type("\x1bY ");
    ASSERT_EQ(RunFrom(kLocalArgs, 4, [](Puzzle& pz) { SetBoard(pz, kSwapped); }), 0) << c.name;
    EXPECT_EQ(Picture(Game().puzzle), c.picture) << c.name;
    EXPECT_EQ(Game().puzzle.turns, c.turns) << c.name;
  }
}

TEST_F(TilewickLocal, ALabelOffTheBlanksLinesBeepsAndCountsNothing) {
  Type("0AF\x1bY ");
  ASSERT_EQ(RunFrom(kLocalArgs, 4, [](Puzzle& pz) { SetBoard(pz, kSwapped); }), 0);
  EXPECT_EQ(Picture(Game().puzzle), kSwapped);
  EXPECT_EQ(Game().puzzle.turns, 0);
}

TEST_F(TilewickLocal, TypingDSlidesLHAndDForThreeTurns) {
  Type("0D\x1bY ");
  ASSERT_EQ(RunFrom(kLocalArgs, 4, [](Puzzle& pz) { SetBoard(pz, kSwapped); }), 0);
  EXPECT_EQ(Picture(Game().puzzle), "BAC.EFGDIJKHMNOL");
  EXPECT_EQ(Game().puzzle.turns, 3);
}

}  // namespace
}  // namespace tilewick::testing
