// The mouse driver on interrupt 33h: reset (0), show (1), hide (2) and read
// buttons and position (3), with the driver's show counter. Positions are
// in driver coordinates of the text screen: column × 8, row × 8 (0-based).
#pragma once
#include <cstdint>

#include "pc/machine/regs.h"

namespace pc::bios {

inline constexpr uint16_t kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;

struct MouseState {
  uint16_t buttons = 0;
  uint16_t x = 0, y = 0;
};

class MouseDriver {
 public:
  void Handle(Regs& r);

  // ---- the pointing device's side ----
  void SetPresent(bool present) {
    present_ = present;
    ++generation_;
  }
  bool present() const { return present_; }
  // Buttons held and the text cell under the pointer (0-based).
  void Report(uint16_t buttons, int col, int row);

  // ---- the driver ----
  // 0: AX = FFFFh and BX = 2 when present, AX = 0 otherwise; hides the
  // pointer (counter -1) and puts it in the middle of the screen.
  uint16_t Reset(uint16_t& buttonCount);
  void Show();                                // 1: counter + 1, up to 0 (shown)
  void Hide();                                // 2: counter - 1
  MouseState Read() const { return state_; }  // 3
  void SetPosition(uint16_t x, uint16_t y);   // 4

  // 0 = the pointer is shown; below 0 it is hidden.
  int showCount() const { return showCount_; }
  bool PointerVisible() const { return present_ && showCount_ >= 0; }
  // Grows when the pointer moves, shows or hides (for a viewer).
  uint64_t generation() const { return generation_; }

 private:
  bool present_ = false;
  MouseState state_{};
  int showCount_ = -1;
  uint64_t generation_ = 0;
};

// Through interrupt 33h. MouseReset returns AX (FFFFh when a driver is
// there) and the number of buttons.
uint16_t MouseReset(uint16_t* buttons = nullptr);
void MouseShow();
void MouseHide();
MouseState MouseRead();

}  // namespace pc::bios
