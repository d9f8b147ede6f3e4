// A small model of a RIPscrip terminal's 640 x 350 screen, enough to compare
// the pictures two command streams leave: RIP_RESET_WINDOWS, RIP_COLOR,
// RIP_FILL_STYLE, RIP_FILL_PATTERN, RIP_BAR, RIP_LINE (one pixel wide),
// RIP_TEXT_XY and RIP_COPY_REGION. Everything else is skipped, so a test
// paints beforehand what those commands would have drawn (a panel's
// surface). Fill patterns are aligned to the screen, as in the BGI; text is
// drawn in a made-up 8 x 8 font, the same for every stream.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/rip_commands.h"

namespace kr::testing {

class RipCanvas {
 public:
  static constexpr int kWidth = 640, kHeight = 350;

  RipCanvas() : pixels_(size_t(kWidth * kHeight), 0) {}

  uint8_t At(int x, int y) const { return pixels_[size_t(y * kWidth + x)]; }
  void Set(int x, int y, uint8_t colour) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels_[size_t(y * kWidth + x)] = colour;
  }
  void Fill(int x0, int y0, int x1, int y1, uint8_t colour) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, colour);
  }

  void Draw(std::string_view bytes) {
    for (const RipCommand& c : RipCommands(bytes)) Apply(c);
  }

  bool operator==(const RipCanvas& o) const { return pixels_ == o.pixels_; }
  // The first pixel where two canvases differ, as "(x, y) a/b", or "".
  std::string FirstDifference(const RipCanvas& o) const {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (At(x, y) != o.At(x, y))
          return "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + std::to_string(At(x, y)) + "/" +
                 std::to_string(o.At(x, y));
    return "";
  }

 private:
  static int32_t N(const RipCommand& c, size_t i, size_t w = 2) { return RipNumber(c, i, w); }

  void Apply(const RipCommand& c) {
    if (c.code == "*") {
      std::fill(pixels_.begin(), pixels_.end(), uint8_t(0));
      colour_ = 15;
      fillColour_ = 15;
      pattern_.fill(0xFF);
    } else if (c.code == "c") {
      colour_ = uint8_t(N(c, 0));
    } else if (c.code == "S") {
      const int32_t style = N(c, 0);
      fillColour_ = uint8_t(N(c, 1));
      // Empty (0) and solid (1); the other standard patterns as one of
      // their own, distinct from both.
      pattern_.fill(style == 0 ? 0x00 : style == 1 ? 0xFF : uint8_t(0x11 * style));
    } else if (c.code == "s") {
      for (size_t i = 0; i < 8; ++i) pattern_[i] = uint8_t(N(c, i));
      fillColour_ = uint8_t(N(c, 8));
    } else if (c.code == "B") {
      const int x0 = N(c, 0), y0 = N(c, 1), x1 = N(c, 2), y1 = N(c, 3);
      for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
          Set(x, y, (pattern_[size_t(y & 7)] >> (7 - (x & 7))) & 1 ? fillColour_ : 0);
    } else if (c.code == "L") {
      Line(N(c, 0), N(c, 1), N(c, 2), N(c, 3));
    } else if (c.code == "@") {
      Text(N(c, 0), N(c, 1), std::string_view(c.args).substr(std::min<size_t>(4, c.args.size())));
    } else if (c.code == "1G") {
      const int x0 = std::max(0, N(c, 0)), y0 = N(c, 1), x1 = std::min(kWidth - 1, N(c, 2)), y1 = N(c, 3);
      const int dest = N(c, 5);
      if (y1 < y0) return;
      std::vector<uint8_t> rows;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) rows.push_back(y >= 0 && y < kHeight ? At(x, y) : 0);
      size_t i = 0;
      for (int y = dest; y <= dest + (y1 - y0); ++y)
        for (int x = x0; x <= x1; ++x) Set(x, y, rows[i++]);
    }
  }

  void Line(int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      Set(x0, y0, colour_);
      if (x0 == x1 && y0 == y1) return;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }

  // A glyph of 8 x 8 pixels made from the character code; a blank has none.
  void Text(int x, int y, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned ch = uint8_t(text[i]);
      if (ch == ' ') continue;
      for (int v = 0; v < 8; ++v) {
        const unsigned bits = ((ch * 2654435761u) >> (v * 3)) | 0x18u;
        for (int u = 0; u < 8; ++u)
          if ((bits >> u) & 1) Set(x + int(i) * 8 + u, y + v, colour_);
      }
    }
  }

  std::vector<uint8_t> pixels_;
  uint8_t colour_ = 15;
  uint8_t fillColour_ = 15;
  std::array<uint8_t, 8> pattern_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

}  // namespace kr::testing
