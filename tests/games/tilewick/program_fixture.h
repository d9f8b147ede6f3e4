// Whole tilewick runs on a virtual machine: drive C: is a temporary
// directory holding the program's directory C:\DOORS (where TWICK.HSC
// lives), a caller's terminal behind COM1 that answers what it receives,
// and the scripted local keyboard.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "doorkit/startup/profile.h"
#include "games/common/door_game.h"
#include "games/tilewick/play.h"
#include "games/tilewick/screen.h"
#include "pc/bios/keyboard.h"
#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"
#include "tests/support/game_run.h"
#include "tests/support/process.h"
#include "tests/support/reactive_caller.h"

namespace tilewick::testing {

using kr::testing::Count;
using kr::testing::ReactiveCaller;

inline constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
inline constexpr char kEndScene[] = "|#|#|#\r\n";
inline constexpr char kPutItBack[] = "Ok, now put it back the way it was.";
inline constexpr char kFullReply[] = "RIPSCRIP015400";
inline constexpr char kCompatReply[] = "RIPSCRIP015410";
inline const std::vector<std::string> kCallerArgs{"-c1", "-s38400", "-t30", "Test", "Caller"};
inline const std::vector<std::string> kLocalArgs{"Test", "Player"};

// What the caller receives last when the mix-up question is up: the pick
// list's last entry, or on a compat terminal the last of the ten level
// buttons and the end of the scene.
inline constexpr char kMixupButtonsDrawn[] = "<>9<>9|#|#|#";
inline std::string MixupAsked(bool compat) { return compat ? std::string(kMixupButtonsDrawn) + "\r\n" : "Level _9_))"; }

// The RIP pixel in the middle of position p of the 4 x 4 board, whose
// client rectangle starts at (119, 90).
inline std::pair<int, int> TileMiddle4(int p) { return {119 + 75 * ((p - 1) % 4) + 37, 90 + 40 * ((p - 1) / 4) + 20}; }

// The RIP mouse report of a click on position p.
inline std::string ClickOn(int p) { return std::string{char(11), char(47 + p)}; }

// One place of a high-score table as the file holds it.
struct Place {
  uint8_t status = 0xEE;  // 0xEE: the file is too short
  int16_t level = 0, turns = 0;
};

// The board as a caller's RIPscrip terminal has it: the tile buttons and
// blank bars of the board of `size`, replayed from `rip` in order. Labels
// row by row, "." for the blank, "?" where nothing was drawn.
std::string BoardFromRip(const std::string& rip, int size);

class TilewickRun : public kr::testing::GameRun {
 protected:
  TilewickRun() : GameRun("tilewick") {}

  // `compat`: a terminal without RIP_COPY_REGION, as SyncTERM (vendor 10).
  ReactiveCaller& Caller(bool rip, bool compat = false) {
    return GameRun::Caller(rip, compat ? kCompatReply : kFullReply);
  }

  // The whole program.
  int Run(const std::vector<std::string>& args) {
    return vm_.Run(pc::rt::ProgramInfo{"C:\\DOORS\\TILEWICK.EXE", args}, [] {
      door::SetProfile(door::PuzzleDoorProfile());
      RunTilewick();
    });
  }
  // The program with a puzzle of `size` at `level` that the mix-up question
  // jumbled, then set by `setUp` (the board, the turns) and drawn again
  // before the input loop.
  int RunFrom(const std::vector<std::string>& args, uint8_t size, const std::function<void(Puzzle&)>& setUp) {
    return vm_.Run(pc::rt::ProgramInfo{"C:\\DOORS\\TILEWICK.EXE", args}, [&] {
      door::SetProfile(door::PuzzleDoorProfile());
      games::DoorGame& program = Program();
      games::StartDoor(program);
      Game().puzzle.size = size;
      NewGame(true);
      setUp(Game().puzzle);
      program.Redraw();
      games::PlayGame(program);
      games::EndDoor(program);
    });
  }
  // A board from its labels row by row ("." the blank).
  static void SetBoard(Puzzle& pz, std::string_view picture) {
    for (int p = 1; p <= pz.Tiles(); ++p) {
      const char c = picture[size_t(p - 1)];
      pz.position[size_t(c == '.' ? pz.Blank() : TileFromKey(uint8_t(c), pz.Tiles()))] = uint8_t(p);
    }
  }
  // The board of the game, labels row by row ("." the blank).
  static std::string Picture(const Puzzle& pz) {
    std::string s;
    for (int p = 1; p <= pz.Tiles(); ++p) {
      const char c = TileLabel(TileAt(pz, p), pz.Tiles());
      s.push_back(c ? c : '.');
    }
    return s;
  }
  // The board as the local screen shows it, labels row by row ("." the blank).
  std::string LocalBoard(int size) {
    std::string s;
    for (int r = 1; r <= size; ++r)
      for (int c = 1; c <= size; ++c) {
        const std::string label = TextAt(BoxColumn(c) + 3, BoxRow(r) + 1, 1);
        s += label == " " ? "." : label;
      }
    return s;
  }

  void Type(const std::string& text) { vm_.keyboard().PushText(text); }
  void Press(uint8_t scan) { vm_.keyboard().PushScan(scan); }

  std::string TextAt(int column, int row, int len) { return vm_.screen().Text(row - 1, column - 1, len); }
  // The tile box of row r, column c as the screen shows it: its three rows.
  std::vector<std::string> BoxAt(int r, int c) {
    std::vector<std::string> rows;
    for (int i = 0; i < 3; ++i) rows.push_back(TextAt(BoxColumn(c), BoxRow(r) + i, 7));
    return rows;
  }

  std::string HiScoreFile() const { return kr::testing::ReadFile(dir_ + "/DOORS/TWICK.HSC"); }
  // Table t (1-3 for sizes 4-6), place p (1-10).
  Place HiScorePlace(int table, int place) const {
    const std::string f = HiScoreFile();
    const size_t at = kr::testing::HiScorePlaceOffset(table, place);
    if (f.size() < at + 128) return Place{};
    auto i16 = [&](size_t o) { return int16_t(uint16_t(uint8_t(f[at + o]) | (uint8_t(f[at + o + 1]) << 8))); };
    return Place{uint8_t(f[at]), i16(32), i16(34)};
  }
};

}  // namespace tilewick::testing
