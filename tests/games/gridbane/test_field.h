// Minefields drawn as text for the tests, and a view that records what the
// rules did.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "games/gridbane/minefield.h"

namespace gridbane::testing {

// A field of `level` from rows of: '.' covered, '*' covered mine, 'F' a
// marked mine, 'x' a wrong mark, '0'-'8' uncovered (any digit: the true
// count is not checked).
inline Minefield FieldOf(uint8_t level, const std::vector<std::string>& rows) {
  Minefield f;
  f.level = level;
  f.columns = f.Info().columns;
  f.rows = f.Info().rows;
  int mines = 0, marks = 0;
  for (int r = 0; r < f.rows; ++r)
    for (int c = 0; c < f.columns; ++c) {
      const char ch = r < int(rows.size()) && c < int(rows[size_t(r)].size()) ? rows[size_t(r)][size_t(c)] : '.';
      uint8_t v = kCovered;
      switch (ch) {
        case '*':
          v = kCoveredMine;
          break;
        case 'F':
          v = kMarkedMine;
          break;
        case 'x':
          v = kWrongMark;
          break;
        default:
          if (ch >= '0' && ch <= '8') v = uint8_t(ch - '0');
      }
      mines += v == kCoveredMine || v == kMarkedMine;
      marks += v == kMarkedMine || v == kWrongMark;
      f.At(c, r) = v;
    }
  f.minesLeft = int16_t(mines - marks);
  return f;
}

// The field's cells as text in the same letters, 'E' for the exploded
// mine, 'M' a shown mine, 'X' a shown wrong mark.
inline std::vector<std::string> RowsOf(const Minefield& f) {
  std::vector<std::string> rows;
  for (int r = 0; r < f.rows; ++r) {
    std::string line;
    for (int c = 0; c < f.columns; ++c) {
      const uint8_t v = f.At(c, r);
      switch (v) {
        case kCovered:
          line += '.';
          break;
        case kCoveredMine:
          line += '*';
          break;
        case kMarkedMine:
          line += 'F';
          break;
        case kWrongMark:
          line += 'x';
          break;
        case kExploded:
          line += 'E';
          break;
        case kShownMine:
          line += 'M';
          break;
        case kShownWrongMark:
          line += 'X';
          break;
        default:
          line += char('0' + v);
      }
    }
    rows.push_back(line);
  }
  return rows;
}

class RecordingView : public MinefieldView {
 public:
  struct Drawn {
    int c, r, mode;
    friend bool operator==(const Drawn&, const Drawn&) = default;
  };
  void DrawCell(int c, int r, int mode) override {
    drawn.push_back({c, r, mode});
    events += 'd';
  }
  void ShowMessage(std::string_view text) override {
    messages.emplace_back(text);
    events += 'm';
  }
  void Beep() override { events += 'b'; }
  void ExplosionSound() override { events += 'p'; }
  void LossSound() override { events += 'a'; }
  void Flush() override { events += 'f'; }

  std::vector<Drawn> drawn;
  std::vector<std::string> messages;
  std::string events;  // d draw, m message, b beep, p explosion, a loss, f flush
};

}  // namespace gridbane::testing
