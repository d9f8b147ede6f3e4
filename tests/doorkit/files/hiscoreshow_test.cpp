#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "doorkit/files/hiscore.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/librarystart.h"
#include "doorkit/startup/profile.h"
#include "doorkit/startup/timers.h"
#include "pc/sim/virtual_machine.h"
#include "tests/support/rip_commands.h"

namespace door {
namespace {

uint16_t ScoreOf(const HiScoreEntry& e) { return uint16_t(e.gameData[0] | (e.gameData[1] << 8)); }

struct ShowFixture : ::testing::Test {
  std::string dir;
  pc::sim::VirtualMachine vm;
  std::string rip;
  std::vector<std::string> shown;
  std::vector<uint8_t> attrs;
  RipTerminal terminal = RipTerminal::kFull;  // of a RIP caller

  ShowFixture() {
    char tmpl[] = "/tmp/kr_hsshow_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~ShowFixture() override { std::filesystem::remove_all(dir); }

  // Runs a program of `profile` that inserts the scores (the last one is
  // this run's) and shows the table.
  int Show(bool ripCaller, const std::vector<std::pair<std::string, uint16_t>>& scores,
           const DoorProfile& profile = StandardDoorProfile(), bool plainLocal = false) {
    std::string path = "C:" + dir + "/ORBFLIP";
    for (char& c : path)
      if (c == '/') c = '\\';
    return vm.Run({path, {}}, [&] {
      SetProfile(profile);
      LibraryStart();
      CallInfo().ripActive = ripCaller;
      CallInfo().ripTerminal = terminal;
      CallTimeLimit().Start(30 * 60);
      RipSetOutput([this](uint16_t n, const uint8_t* b) { rip.append(reinterpret_cast<const char*>(b), n); });
      HiScore hs;
      HiScoreInit(hs, "ORBFLIP.HSC", 3);
      HiScoreOpen(hs);
      auto higher = [](const HiScoreEntry& a, const HiScoreEntry& b) { return ScoreOf(a) > ScoreOf(b); };
      for (auto& [name, score] : scores) {
        HiScoreEntry e;
        HiScoreStampEntry(e);
        e.name = name;
        e.gameData[0] = uint8_t(score);
        e.gameData[1] = uint8_t(score >> 8);
        HiScoreInsert(hs, e, 2, higher);
      }
      // While the table waits for its key, keep what the screen shows.
      vm.At(vm.clock().Now() + pc::sim::Seconds(1), [this] {
        for (int r = 0; r < 25; ++r) shown.push_back(vm.screen().Text(r));
        for (int r = 0; r < 25; ++r) {
          for (int c = 0; c < 80; ++c) attrs.push_back(vm.screen().At(r, c).attr);
        }
        vm.keyboard().PushText(" ");
      });
      HiScoreShow(
          hs, plainLocal, 2,
          [](std::string& line, const HiScoreEntry& e) { line = e.name + " " + std::to_string(ScoreOf(e)); },
          "Intermediate", "Name                 Score");
      HiScoreClose(hs);
    });
  }

  // The row (0-based) of `rows` holding `text`, and its column; -1 if none.
  static std::pair<int, int> Find(const std::vector<std::string>& rows, const std::string& text) {
    for (int r = 0; r < int(rows.size()); ++r)
      if (size_t c = rows[size_t(r)].find(text); c != std::string::npos) return {r, int(c)};
    return {-1, -1};
  }
  uint8_t AttrAt(std::pair<int, int> at) const { return attrs[size_t(at.first * 80 + at.second)]; }
};

TEST_F(ShowFixture, RipTableEscapesNamesAndHighlightsThisRunsEntry) {
  ASSERT_EQ(Show(true, {{"Ann", 40}, {"Bo|b!", 30}, {"Cy", 35}}), 0);
  // Names reach the terminal as text: "|" and "!" cannot start commands.
  EXPECT_NE(rip.find("Bo\\|b\\! 30"), std::string::npos) << rip;
  EXPECT_EQ(rip.find("Bo|b"), std::string::npos);
  // Places in order; the new entry (Cy, place 2) in colour 11, the others 14.
  size_t ann = rip.find(" Ann 40"), cy = rip.find(" Cy 35"), bob = rip.find(" Bo\\|b");
  ASSERT_TRUE(ann != std::string::npos && cy != std::string::npos);
  EXPECT_LT(ann, cy);
  EXPECT_LT(cy, bob);
  EXPECT_EQ(rip.rfind("|c", cy), rip.find("|c0B", ann)) << "highlight right before the new entry";
  EXPECT_NE(rip.find("|c0E", cy), std::string::npos) << "entries after it in yellow again";
}

// The header line stands clear above the list panel (whose sunken frame is
// drawn one pixel outside it), ten rows of text fit the panel, and the Ok
// button comes below it.
TEST_F(ShowFixture, RipHeaderClearsThePanelAndTheListFits) {
  ASSERT_EQ(Show(true, {{"Ann", 40}}), 0);
  using kr::testing::RipNumber;
  const std::vector<kr::testing::RipCommand> cmds = kr::testing::RipCommands(rip);
  int panel = -1, header = -1, text = -1, ok = -1;
  for (int i = 0; i < int(cmds.size()); ++i) {
    const auto& c = cmds[size_t(i)];
    if (c.code == "1U" && header < 0) panel = i;
    if (c.code == "@" && c.args.find("Name") != std::string::npos) header = i;
    if (c.code == "1T") text = i;
    if (c.code == "1U" && c.args.find("<>Ok<>") != std::string::npos) ok = i;
  }
  ASSERT_TRUE(panel >= 0 && header > panel && text > header && ok > text) << rip;
  const auto& p = cmds[size_t(panel)];
  const int32_t panelTop = RipNumber(p, 1), panelBottom = RipNumber(p, 3);
  const int32_t headerBottom = RipNumber(cmds[size_t(header)], 1) + 7;
  EXPECT_LT(headerBottom, panelTop - 2);
  const auto& t = cmds[size_t(text)];
  EXPECT_GE(RipNumber(t, 3) - RipNumber(t, 1) + 1, 10 * 8);
  EXPECT_GT(RipNumber(t, 1), panelTop);
  EXPECT_LT(RipNumber(t, 3), panelBottom);
  EXPECT_GT(RipNumber(cmds[size_t(ok)], 1), panelBottom + 1);
}

// The list keeps as much room on the right of its last column as on the
// left of its first character, on both kinds of terminal; a compat one
// gets the lines placed under the header instead of region text. What the
// table covers cannot be clicked: the caller's fields are saved, then off.
TEST_F(ShowFixture, RipListHasTheSameMarginOnBothSidesAndNoFieldsUnderIt) {
  using kr::testing::RipNumber;
  for (RipTerminal kind : {RipTerminal::kFull, RipTerminal::kCompat}) {
    rip.clear();
    for (const auto& f : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(f.path());
    terminal = kind;
    ASSERT_EQ(Show(true, {{"Ann", 40}, {"Cy", 35}}), 0);
    const std::vector<kr::testing::RipCommand> cmds = kr::testing::RipCommands(rip);
    const kr::testing::RipCommand* panel = nullptr;
    const kr::testing::RipCommand* header = nullptr;
    std::vector<const kr::testing::RipCommand*> placed;
    int saved = -1, killed = -1;
    for (int i = 0; i < int(cmds.size()); ++i) {
      const auto& c = cmds[size_t(i)];
      if (c.code == "1\x1b" && c.args.ends_with("$SMF$") && saved < 0) saved = i;
      if (c.code == "1K" && killed < 0) killed = i;
      if (c.code == "1U" && !header) panel = &c;
      if (c.code == "@" && c.args.find("Name") != std::string::npos) header = &c;
      if (c.code == "@" && header && &c != header) placed.push_back(&c);
    }
    ASSERT_TRUE(panel && header) << rip;
    EXPECT_TRUE(saved >= 0 && killed > saved) << rip;
    const int32_t x = RipNumber(*header, 0);
    const int32_t len = int32_t(header->args.size()) - 4;  // " " + the header, as every line
    EXPECT_EQ(x + 8 - RipNumber(*panel, 0), RipNumber(*panel, 2) - (x + 8 * len - 1)) << rip;
    if (kind == RipTerminal::kFull) {
      EXPECT_EQ(kr::testing::CountRipCommands(rip, "1t"), 2u);
      EXPECT_TRUE(placed.empty());
    } else {
      EXPECT_TRUE(kr::testing::OnlyCompatRip(rip)) << rip;
      ASSERT_EQ(placed.size(), 2u);
      EXPECT_EQ(placed[0]->args.substr(4, 7), " Ann 40");
      EXPECT_EQ(RipNumber(*placed[0], 0), x);
      EXPECT_EQ(RipNumber(*placed[1], 1), RipNumber(*placed[0], 1) + 8);
    }
  }
}

TEST_F(ShowFixture, LocalWindowListsPlacesWithTheNewEntryHighlighted) {
  ASSERT_EQ(Show(false, {{"Ann", 40}, {"Cy", 35}}), 0);
  EXPECT_TRUE(rip.empty());
  ASSERT_FALSE(shown.empty());
  auto title = Find(shown, "Intermediate"), header = Find(shown, " Name                 Score");
  auto ann = Find(shown, " Ann 40"), cy = Find(shown, " Cy 35");
  ASSERT_GE(header.first, 0);
  EXPECT_EQ(title.first + 1, header.first) << "header on the window's first line";
  EXPECT_EQ(ann.first, header.first + 2) << "entries from its third line";
  EXPECT_EQ(cy.first, ann.first + 1);
  EXPECT_EQ(ann.second, header.second);
  EXPECT_EQ(AttrAt({cy.first, cy.second + 1}) & 0x0F, 14) << "this run's entry highlighted";
  EXPECT_EQ(AttrAt({ann.first, ann.second + 1}), 0x1F);
  // Centred: a window header length + 4 = 30 wide has its frame at column
  // (81 - 30) / 2 (1-based), so its inside starts there 0-based.
  EXPECT_EQ(header.second, (81 - 30) / 2);
  // The window is gone after the key.
  std::vector<std::string> after;
  for (int r = 0; r < 25; ++r) after.push_back(vm.screen().Text(r));
  EXPECT_EQ(Find(after, "Ann 40").first, -1);
}

// The puzzle game's form: plain lines from the top of a cleared screen when
// asked, this run's entry highlighted as in the window; nothing otherwise.
TEST_F(ShowFixture, PuzzleFormWritesPlainLinesOnlyWhenAsked) {
  ASSERT_EQ(Show(false, {{"Ann", 40}, {"Cy", 35}}, PuzzleDoorProfile(), true), 0);
  ASSERT_GE(shown.size(), 24u);
  EXPECT_EQ(shown[0].substr(0, 13), "Intermediate ");
  EXPECT_EQ(shown[1].substr(0, 27), "Name                 Score ");
  EXPECT_EQ(shown[2].substr(0, 8), " Ann 40 ");
  EXPECT_EQ(shown[3].substr(0, 7), " Cy 35 ");
  EXPECT_EQ(shown[23].substr(0, 29), "Press any key to continue... ");
  EXPECT_EQ(AttrAt({3, 1}) & 0x0F, 14) << "this run's entry highlighted";
  EXPECT_EQ(AttrAt({2, 1}), AttrAt({1, 0})) << "the others as the header";

  shown.clear();
  ASSERT_EQ(Show(true, {{"Di", 20}}, PuzzleDoorProfile(), false), 0);
  EXPECT_EQ(Find(shown, "Di 20").first, -1);
  EXPECT_NE(rip.find("Di 20"), std::string::npos);
}

}  // namespace
}  // namespace door
