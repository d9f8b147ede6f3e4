// The local mouse on the 80x25 text console, with a typematic repeat for a
// held button, and hot regions: rectangles of text cells that stand for a
// key.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

struct MouseClick {
  uint16_t row = 0;     // 1-25
  uint16_t column = 0;  // 1-80
  uint16_t button = 0;  // 1 left, 2 right
};

struct MouseState {
  bool present = false;
  bool clickPending = false;
  MouseClick click;
  bool pointerHeldBack = true;  // not shown until the mouse first moves
  int16_t showCount = 0;
  uint16_t startX = 0, startY = 0;  // driver coordinates at start-up
  uint32_t lastAccepted = 0;        // tick count of the last accepted click
  uint16_t repeatInterval = 0;      // ticks before a held button clicks again
  uint16_t repeatCount = 0;
};

const MouseState& Mouse();

// Program start: clears the click and the repeat, notes the tick count,
// resets the driver, and resets it again at exit (which takes the pointer
// off the screen).
void MouseStart();

// Resets the driver (int 33h function 0); when one answers, reads the
// pointer position as the start position.
void MouseInit();
// Reads the driver; true while a click is pending.
bool MousePoll();
// Copies the click out and clears it.
void TakeMouseClick(MouseClick& click);
void MouseShow();
void MouseHide();
// Reads the pointer now into `click` (row, column, button 2 when the right
// button is down, else 1), leaving the pending click, the repeat and the
// pointer alone; without a mouse `click` stays as it was.
void ReadMouseNow(MouseClick& click);

// ---- hot regions ----

inline constexpr size_t kMaxHotRegions = 50;
inline constexpr size_t kHotKeyMax = 7;
inline constexpr size_t kHotLabelMax = 25;

struct HotRegion {
  uint16_t code = 0;
  std::string keyText;                 // at most 7 characters
  std::string label;                   // at most 25 characters
  uint16_t topRow = 0, bottomRow = 0;  // 1-based, inclusive
  uint16_t leftColumn = 0, rightColumn = 0;
};

struct HotRegionList {
  uint16_t count = 0;
  std::array<HotRegion, kMaxHotRegions> regions;
};

void ClearHotRegions(HotRegionList& list);
// Appends a region whose top-left corner is the text cursor; ignored when
// the list is full.
void BeginHotRegion(HotRegionList& list, uint16_t code, std::string_view keyText, std::string_view label);
// The last region's bottom-right corner is the text cursor; corners given
// the wrong way round are swapped.
void EndHotRegion(HotRegionList& list);
// The code of the last-added region containing the click; 0 when none.
uint16_t HotRegionAt(const HotRegionList& list, const MouseClick& click);
// The key text of the last-added region with that code; empty when none.
std::string HotRegionKey(const HotRegionList& list, uint16_t code);
bool HasHotRegion(const HotRegionList& list, uint16_t code);

// The installer's additions.
void AddHotRegionRect(HotRegionList& list, uint16_t code, uint16_t topRow, uint16_t leftColumn, uint16_t bottomRow,
                      uint16_t rightColumn, std::string_view keyText, std::string_view label);
// Deletes every region with that code; the rest keep their order.
void RemoveHotRegions(HotRegionList& list, uint16_t code);
std::string HotRegionKeyAt(const HotRegionList& list, const MouseClick& click);
// A region of code 1 over rows 1-24, columns 1-80; with no list it goes to
// a scratch list and has no effect.
void AddScreenRegion(HotRegionList* list, std::string_view keyText);
bool ClickOnScreen(const MouseClick& click);

}  // namespace door
