#include <string>
#include <string_view>
#include <vector>

#include "tests/games/tilewick/program_fixture.h"

namespace tilewick::testing {

namespace {

int MegaNum(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 36 + (c >= 'A' ? c - 'A' + 10 : c - '0');
  return v;
}

// The commands of a RIPscrip stream, in order: split at each "|" that is
// not escaped, long lines joined again first.
std::vector<std::string> Commands(std::string rip) {
  for (size_t p = rip.find("\\\r\n"); p != std::string::npos; p = rip.find("\\\r\n", p)) rip.erase(p, 3);
  std::vector<std::string> out;
  size_t start = 0;
  while (start < rip.size()) {
    size_t end = rip.find("\r\n", start);
    if (end == std::string::npos) end = rip.size();
    const std::string line = rip.substr(start, end - start);
    std::string cmd;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '|' && (i == 0 || line[i - 1] != '\\')) {
        if (!cmd.empty()) out.push_back(cmd);
        cmd.clear();
      } else {
        cmd.push_back(line[i]);
      }
    }
    if (!cmd.empty()) out.push_back(cmd);
    start = end + 2;
  }
  return out;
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
  for (const std::string& cmd : Commands(rip)) {
    if (cmd.starts_with("1U") && cmd.size() == 17 && cmd.compare(14, 2, "<>") == 0) {
      // RIP_BUTTON x0 y0 x1 y1 hotkey flags reserved "<>" label
      put(MegaNum(cmd.substr(2, 2)) - 3, MegaNum(cmd.substr(4, 2)) - 3, cmd[16]);
    } else if (cmd.starts_with("B") && cmd.size() == 9) {
      // RIP_BAR over a whole cell: the blank
      const int bx0 = MegaNum(cmd.substr(1, 2)), by0 = MegaNum(cmd.substr(3, 2));
      if (MegaNum(cmd.substr(5, 2)) - bx0 == 74 && MegaNum(cmd.substr(7, 2)) - by0 == 39) put(bx0, by0, '.');
    }
  }
  return board;
}

}  // namespace tilewick::testing
