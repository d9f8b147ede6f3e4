#include "pc/bios/mouse.h"

#include <algorithm>

#include "pc/bios/screen.h"
#include "pc/machine/machine.h"

namespace pc::bios {

namespace {
constexpr uint16_t kMaxX = (kColumns - 1) * 8, kMaxY = (kRows - 1) * 8;
}

void MouseDriver::Handle(Regs& r) {
  if (!present_) {
    // No driver: nothing answers, so a reset leaves AX = 0 (none).
    return;
  }
  switch (r.ax) {
    case 0x0000: {
      uint16_t n = 0;
      r.ax = Reset(n);
      r.bx = n;
      break;
    }
    case 0x0001:
      Show();
      break;
    case 0x0002:
      Hide();
      break;
    case 0x0003:
      r.bx = state_.buttons;
      r.cx = state_.x;
      r.dx = state_.y;
      break;
    case 0x0004:
      SetPosition(r.cx, r.dx);
      break;
    default:
      break;
  }
}

void MouseDriver::Report(uint16_t buttons, int col, int row) {
  col = std::clamp(col, 0, kColumns - 1);
  row = std::clamp(row, 0, kRows - 1);
  state_.buttons = buttons & 7;
  state_.x = uint16_t(col * 8);
  state_.y = uint16_t(row * 8);
  ++generation_;
}

uint16_t MouseDriver::Reset(uint16_t& buttonCount) {
  if (!present_) {
    buttonCount = 0;
    return 0;
  }
  showCount_ = -1;
  state_.x = kColumns / 2 * 8;
  state_.y = kRows / 2 * 8;
  ++generation_;
  buttonCount = 2;
  return 0xFFFF;
}

void MouseDriver::Show() {
  if (showCount_ < 0) ++showCount_;
  ++generation_;
}

void MouseDriver::Hide() {
  --showCount_;
  ++generation_;
}

void MouseDriver::SetPosition(uint16_t x, uint16_t y) {
  state_.x = uint16_t(std::min<uint16_t>(x, kMaxX) & ~7u);
  state_.y = uint16_t(std::min<uint16_t>(y, kMaxY) & ~7u);
  ++generation_;
}

// ---- the program's side: through the vector ------------------------------

uint16_t MouseReset(uint16_t* buttons) {
  Regs r;
  r.ax = 0;
  Intr(0x33, r);
  if (buttons) *buttons = r.ax ? r.bx : 0;
  return r.ax;
}

void MouseShow() {
  Regs r;
  r.ax = 1;
  Intr(0x33, r);
}

void MouseHide() {
  Regs r;
  r.ax = 2;
  Intr(0x33, r);
}

MouseState MouseRead() {
  Regs r;
  r.ax = 3;
  Intr(0x33, r);
  return MouseState{r.bx, r.cx, r.dx};
}

}  // namespace pc::bios
