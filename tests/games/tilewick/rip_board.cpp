#include <string>
#include <string_view>

#include "tests/games/tilewick/program_fixture.h"
#include "tests/support/rip_commands.h"

namespace tilewick::testing {

namespace {

int MegaNum(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 36 + (c >= 'A' ? c - 'A' + 10 : c - '0');
  return v;
}

}  // namespace

std::string BoardFromRip(const std::string& rip, int size) {
  // The board's client corner for each size.
  static constexpr int kX0[] = {119, 82, 44}, kY0[] = {90, 70, 50};
  const int x0 = kX0[size - 4], y0 = kY0[size - 4];
  std::string board(size_t(size * size), '?');
  auto put = [&](int cellX, int cellY, char c) {
    if ((cellX - x0) % 75 != 0 || (cellY - y0) % 40 != 0) return;
    const int col = (cellX - x0) / 75, row = (cellY - y0) / 40;
    if (col < 0 || col >= size || row < 0 || row >= size) return;
    board[size_t(row * size + col)] = c;
  };
  for (const kr::testing::RipCommand& cmd : kr::testing::RipCommands(rip)) {
    const std::string& a = cmd.args;
    if (cmd.code == "1U" && a.size() == 15 && a.compare(12, 2, "<>") == 0) {
      // RIP_BUTTON x0 y0 x1 y1 hotkey flags reserved, "<>" and one label
      put(MegaNum(a.substr(0, 2)) - 3, MegaNum(a.substr(2, 2)) - 3, a[14]);
    } else if (cmd.code == "B" && a.size() == 8) {
      // RIP_BAR over a whole cell: the blank
      const int bx0 = MegaNum(a.substr(0, 2)), by0 = MegaNum(a.substr(2, 2));
      if (MegaNum(a.substr(4, 2)) - bx0 == 74 && MegaNum(a.substr(6, 2)) - by0 == 39) put(bx0, by0, '.');
    }
  }
  return board;
}

}  // namespace tilewick::testing
