// A caller's screen as an independent terminal emulator shows it: the bytes
// a caller received played on pyte (python3-pyte) through
// tests/doorkit/rip/localcon_pyte_screen.py.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kr::testing {

struct EmulatedCell {
  uint8_t ch = ' ', attr = 0x07;  // code page 437 character, PC attribute
  friend bool operator==(const EmulatedCell&, const EmulatedCell&) = default;
};

// The 80 × 24 screen after `bytes`; empty when the emulator could not run.
inline std::vector<std::vector<EmulatedCell>> EmulatedScreen(const std::string& bytes) {
  static int n = 0;
  const std::string in =
      ::testing::TempDir() + "/pyte_" + std::to_string(getpid()) + "_" + std::to_string(++n) + ".bin";
  const std::string out = in + ".txt";
  {
    std::ofstream f(in, std::ios::binary);
    f << bytes;
  }
  const std::string cmd =
      "/usr/bin/python3 " KR_SOURCE_DIR "/tests/doorkit/rip/localcon_pyte_screen.py '" + in + "' > '" + out + "'";
  const int rc = std::system(cmd.c_str());
  std::vector<std::vector<EmulatedCell>> rows;
  std::ifstream f(out);
  std::string line;
  while (rc == 0 && std::getline(f, line)) {
    std::istringstream cells(line);
    std::vector<EmulatedCell> row;
    std::string cell;
    while (cells >> cell) {
      unsigned ch = 0, attr = 0;
      if (std::sscanf(cell.c_str(), "%2X:%2X", &ch, &attr) == 2) row.push_back({uint8_t(ch), uint8_t(attr)});
    }
    rows.push_back(row);
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  return rows;
}

// The screen's characters, row by row (for messages).
inline std::string ScreenText(const std::vector<std::vector<EmulatedCell>>& rows) {
  std::string s;
  for (const auto& row : rows) {
    for (const EmulatedCell& c : row) s.push_back(c.ch >= 0x20 && c.ch < 0x7F ? char(c.ch) : '.');
    s.push_back('\n');
  }
  return s;
}

}  // namespace kr::testing
