#include <algorithm>
#include <array>

#include "install/screen.h"
#include "install/screen_parts.h"
#include "pc/bios/video.h"
#include "pc/runtime/console.h"

namespace install {

namespace {

namespace rt = pc::rt;

constexpr int kColourStackSize = 20;

struct State {
  CurrentColour colour;
  std::array<CurrentColour, kColourStackSize> stack{};
  int depth = 0;
};

State g;

// Every screen of the installer takes its own palette, also while an
// existing configuration with a table of its own is open (an update).
uint8_t Palette(int c) { return kInstallerPalette[c - 1]; }

// The screen colour `c` as the layer records it.
CurrentColour ColourOf(int c) {
  CurrentColour cc;
  cc.colour = uint8_t(c);
  if (Modes().colour) {
    const uint8_t a = ColourAttribute(c);
    cc.foreground = a & 0x0F;
    cc.background = (a >> 4) & 0x07;
    cc.blink = (a & 0x80) != 0;
  } else if (c == 2) {
    cc.foreground = 0;
    cc.background = 7;
  } else {
    cc.foreground = (c == 4 || c == 8) ? 15 : 7;
    cc.background = 0;
  }
  return cc;
}

void Restore(const CurrentColour& cc) {
  rt::SetTextAttr(ColourAttribute(cc.colour));
  g.colour = cc;
}

}  // namespace

// ---- palette, colours ----

void SetInstallerPalette(bbs::ConfigRecord& c) {
  for (int i = 1; i <= bbs::kColours; ++i) c.Set(bbs::cfg::colour(i), kInstallerPalette[i - 1]);
}

uint8_t ColourAttribute(int c) {
  c = std::clamp(c, 1, bbs::kColours);
  uint8_t fg = Palette(c) & 0x0F;
  uint8_t bg = c == 2 ? (Palette(3) & 0x07) : 0;
  if (pc::bios::GetMode().mode == pc::bios::kModeMonochrome) {
    if (fg >= 2 && fg <= 7) fg = 7;
    if (fg >= 8) fg = 15;
    if (bg != 0) bg = 7;
  }
  return uint8_t(bg << 4 | fg);
}

const CurrentColour& Colour() { return g.colour; }

void SetColour(int c) { Restore(ColourOf(c)); }

void PushColour(int c) {
  if (g.depth < kColourStackSize) {
    g.stack[g.depth++] = g.colour;
  } else {
    g.stack[kColourStackSize - 1] = g.colour;
  }
  SetColour(c);
}

void PopColour() {
  if (g.depth == 0) {
    Restore(g.stack[0]);
    return;
  }
  Restore(g.stack[--g.depth]);
}

int ColourStackDepth() { return g.depth; }

void StartColours() {
  g = State{};
  g.colour = ColourOf(1);
  PushColour(1);
}

}  // namespace install
