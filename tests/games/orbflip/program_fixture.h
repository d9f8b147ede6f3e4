// Whole orbflip runs on a virtual machine: drive C: is a temporary
// directory holding the program's directory C:\DOORS (where ORBFLIP.HSC
// lives), a caller's terminal behind COM1 that answers what it receives,
// and the scripted local keyboard.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/comm/terminal.h"
#include "doorkit/startup/profile.h"
#include "games/orbflip/game.h"
#include "games/orbflip/play.h"
#include "games/orbflip/screen.h"
#include "pc/bios/keyboard.h"
#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"
#include "tests/support/game_run.h"
#include "tests/support/reactive_caller.h"

namespace orbflip::testing {

using kr::testing::Count;
using kr::testing::ReactiveCaller;

// Local keys.
inline pc::bios::Key Scan(uint8_t scan) { return pc::bios::Key{0, scan}; }
inline constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;

class OrbflipRun : public kr::testing::GameRun {
 protected:
  OrbflipRun() : GameRun("orbflip") {}

  // The whole program.
  int Run(const std::vector<std::string>& args) {
    return vm_.Run(pc::rt::ProgramInfo{"C:\\DOORS\\ORBFLIP.EXE", args}, [] {
      door::SetProfile(door::StandardDoorProfile());
      RunOrbflip();
    });
  }
  // The program with a Novice game started on `board` instead of the skill
  // menu and the opening.
  int RunFrom(const std::vector<std::string>& args, const Board& board) {
    return vm_.Run(pc::rt::ProgramInfo{"C:\\DOORS\\ORBFLIP.EXE", args}, [&] {
      door::SetProfile(door::StandardDoorProfile());
      StartDoor();
      Game().skill = 1;
      NewGame(true);
      Game().board = board;
      DrawGameScreen();
      ShowTurnMessage(true);
      PlayGame();
      EndDoor();
    });
  }

  // Keys typed on the local keyboard, in order.
  void Type(const std::string& text) { vm_.keyboard().PushText(text); }
  void Press(uint8_t scan) { vm_.keyboard().PushScan(scan); }

  // 1-based cell of the local screen.
  pc::bios::Cell CellAt(int column, int row) { return vm_.screen().At(row - 1, column - 1); }
  std::string TextAt(int column, int row, int len) { return vm_.screen().Text(row - 1, column - 1, len); }
  // The two characters of a board square.
  std::string SquareText(int x, int y) { return TextAt(SquareColumn(x), SquareRow(y), 2); }
  // The attributes of the ten frame cells around a square.
  std::vector<uint8_t> FrameAttrs(int x, int y) {
    const int c = SquareColumn(x), r = SquareRow(y);
    std::vector<uint8_t> a;
    for (int col = c - 1; col <= c + 2; ++col) a.push_back(CellAt(col, r - 1).attr);
    for (int col = c - 1; col <= c + 2; ++col) a.push_back(CellAt(col, r + 1).attr);
    a.push_back(CellAt(c - 2, r).attr);
    a.push_back(CellAt(c + 3, r).attr);
    return a;
  }
  static std::vector<uint8_t> Frame(uint8_t attr) { return std::vector<uint8_t>(10, attr); }

  std::string ReadHiScoreFile() {
    std::ifstream f(dir_ + "/DOORS/ORBFLIP.HSC", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Table t (1-3), place p (1-10): status byte and score.
  std::pair<uint8_t, uint8_t> HiScorePlace(int table, int place) {
    const std::string f = ReadHiScoreFile();
    const size_t at = kr::testing::HiScorePlaceOffset(table, place);
    if (f.size() < at + 128) return {0xEE, 0};
    return {uint8_t(f[at]), uint8_t(f[at + 32])};
  }

  // A board from eight rows of ".WB" (W the caller, B the computer).
  // The RIP mouse report of a click inside square (x, y) of the board at
  // its usual origin (142, 67).
  static std::string ClickOn(int x, int y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x0b%04d:%04d", 142 + 38 * (x - 1) + 10, 67 + 26 * (y - 1) + 10);
    return buf;
  }

  static Board BoardOf(const std::vector<std::string>& rows) {
    Board b{};
    for (int y = 1; y <= 8; ++y)
      for (int x = 1; x <= 8; ++x) {
        const char c = rows[size_t(y - 1)][size_t(x - 1)];
        b[SquareIndex(x, y)] = c == 'W' ? kCaller : c == 'B' ? kComputer : kEmpty;
      }
    return b;
  }
};

// The arguments of a caller on COM1 at 38400 bps with 30 minutes left.
inline const std::vector<std::string> kCallerArgs{"-c1", "-s38400", "-t30", "Test", "Caller"};
inline const std::vector<std::string> kLocalArgs{"Test", "Player"};

}  // namespace orbflip::testing
