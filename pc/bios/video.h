// The video BIOS, interrupt 10h, on the 80×25 text screen (page 0 only).
//
// VideoBios is the service itself: Handle() decodes the registers and calls
// the typed operation. The free functions below are the program's side:
// each builds the registers and goes through the vector, so a hook on 10h
// (a remote console, for example) sees every call.
#pragma once
#include <cstdint>
#include <optional>

#include "pc/bios/screen.h"
#include "pc/machine/regs.h"

namespace pc::bios {

class VideoBios {
 public:
  explicit VideoBios(Screen& screen) : s_(screen) {}

  void Handle(Regs& r);

  // 00h: modes 2, 3 and 7 (80×25 text); bit 7 keeps the page. Others are
  // not supported and change nothing.
  void SetMode(uint8_t mode);
  void SetCursorShape(uint8_t start, uint8_t end);  // 01h
  void SetCursor(uint8_t row, uint8_t col);         // 02h
  void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                uint8_t right);  // 06h
  void ScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right);  // 07h
  Cell ReadCharAttr() const;       // 08h
  // 09h (attr given) and 0Ah (attributes kept): `count` cells from the
  // cursor on, row after row, up to the end of the page; cursor not moved.
  void WriteChars(uint8_t ch, std::optional<uint8_t> attr, uint16_t count);
  void Teletype(uint8_t ch);  // 0Eh
  // 13h: `data` holds `length` characters (modes 0, 1) or character and
  // attribute pairs (modes 2, 3); odd modes leave the cursor after the text.
  void WriteString(uint8_t mode, uint8_t row, uint8_t col, const uint8_t* data, uint16_t length, uint8_t attr);

 private:
  // One character as teletype output does it: CR, LF, BS and BEL act,
  // others are written (with `attr`, or keeping the cell's), wrapping at
  // column 80 and scrolling the page at row 25.
  void TeletypeStep(uint8_t ch, std::optional<uint8_t> attr);
  Screen& s_;
};

struct CursorInfo {
  uint8_t row = 0, col = 0;
  uint8_t start = 0, end = 0;
};

struct ModeInfo {
  uint8_t mode = 0;
  uint8_t columns = 0;
  uint8_t page = 0;
};

// Start line of a hidden cursor, and the normal shapes.
inline constexpr uint8_t kCursorHidden = 0x20;
inline constexpr uint16_t kColourCursor = 0x0607;
inline constexpr uint16_t kMonoCursor = 0x0B0C;

// Through interrupt 10h (hooks see these).
void SetMode(uint8_t mode);
void SetCursorShape(uint8_t start, uint8_t end);
void SetCursor(uint8_t row, uint8_t col);
CursorInfo GetCursor();
void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
void ScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
Cell ReadCharAttr();
void WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count = 1);
void WriteChar(uint8_t ch, uint16_t count = 1);
void Teletype(uint8_t ch);
ModeInfo GetMode();
void WriteString(uint8_t mode, uint8_t row, uint8_t col, const void* data, uint16_t length, uint8_t attr = 0x07);

// Cell access by position through the vector: a cursor move (02h) and a
// read (08h) or write (09h), the cursor left where the cell is. What a
// screen snapshot uses when a mirror must see the writes.
Cell ReadCellAt(uint8_t row, uint8_t col);
void WriteCellAt(uint8_t row, uint8_t col, Cell c);

}  // namespace pc::bios
