/*
 * Implements the text services twice over: VideoBios works on the Screen, and the free functions
 * pack the same arguments into registers, raise interrupt 10h and unpack the reply. The cursor
 * kept in Screen is the shared state, as reads, character writes and teletype output all start
 * from it. Teletype and WriteString both go through TeletypeStep, so control characters, wrapping
 * and scrolling behave alike in the two.
 */
#include "pc/bios/video.h"

#include "pc/machine/machine.h"

namespace pc::bios {

void VideoBios::Handle(Regs& r) {
  switch (r.ah()) {
    case 0x00:
      SetMode(r.al());
      break;
    case 0x01:
      SetCursorShape(r.ch(), r.cl());
      break;
    case 0x02:
      SetCursor(r.dh(), r.dl());
      break;
    case 0x03:
      r.set_dh(s_.cursorRow());
      r.set_dl(s_.cursorCol());
      r.set_ch(s_.cursorStart());
      r.set_cl(s_.cursorEnd());
      break;
    case 0x06:
      ScrollUp(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x07:
      ScrollDown(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x08: {
      Cell c = ReadCharAttr();
      r.set_al(c.ch);
      r.set_ah(c.attr);
      break;
    }
    case 0x09:
      WriteChars(r.al(), r.bl(), r.cx);
      break;
    case 0x0A:
      WriteChars(r.al(), std::nullopt, r.cx);
      break;
    case 0x0E:
      Teletype(r.al());
      break;
    case 0x0F:
      r.set_al(s_.mode());
      r.set_ah(kColumns);
      r.set_bh(0);
      break;
    case 0x13:
      // A null buffer passes only with a zero length, where WriteString's loop never touches the
      // data.
      if (r.buf || r.cx == 0) WriteString(r.al(), r.dh(), r.dl(), static_cast<const uint8_t*>(r.buf), r.cx, r.bl());
      break;
    default:
      // Functions of other adapters (palettes, fonts, EGA/VGA queries) are
      // not there: registers come back unchanged, which is how programs
      // learn that.
      break;
  }
}

void VideoBios::SetMode(uint8_t mode) {
  // Bit 7 is a flag, not part of the mode number: 83h selects mode 3 and skips the Fill below.
  uint8_t m = mode & 0x7F;
  if (m != kMode80x25Mono && m != kMode80x25Colour && m != kModeMonochrome) return;
  s_.SetMode(m);
  if (!(mode & 0x80)) s_.Fill(0x07);
  s_.SetCursor(0, 0);
  uint16_t shape = m == kModeMonochrome ? kMonoCursor : kColourCursor;
  s_.SetCursorShape(uint8_t(shape >> 8), uint8_t(shape));
}

void VideoBios::SetCursorShape(uint8_t start, uint8_t end) { s_.SetCursorShape(start, end); }

void VideoBios::SetCursor(uint8_t row, uint8_t col) { s_.SetCursor(row, col); }

void VideoBios::ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  // AL = 0 blanks the window; Screen::Scroll treats 0 as "all lines".
  s_.Scroll(top, left, bottom, right, lines, attr);
}

void VideoBios::ScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  // Screen::Scroll reads the direction from the sign, which zero lacks; -25 is at least the height
  // of any window on the page, so it clears the window.
  s_.Scroll(top, left, bottom, right, lines == 0 ? -kRows : -int(lines), attr);
}

Cell VideoBios::ReadCharAttr() const { return s_.At(s_.cursorRow(), s_.cursorCol()); }

void VideoBios::WriteChars(uint8_t ch, std::optional<uint8_t> attr, uint16_t count) {
  // A linear position carries the run over row ends: from row 2, column 78 it starts at 238, so
  // four characters fill columns 78 and 79, then columns 0 and 1 of row 3.
  int pos = s_.cursorRow() * kColumns + s_.cursorCol();
  for (uint32_t i = 0; i < count && pos < kColumns * kRows; ++i, ++pos) {
    int row = pos / kColumns, col = pos % kColumns;
    // Starting from the present cell keeps its attribute when none is given.
    Cell c = s_.At(row, col);
    c.ch = ch;
    if (attr) c.attr = *attr;
    s_.Put(row, col, c);
  }
}

void VideoBios::Teletype(uint8_t ch) { TeletypeStep(ch, std::nullopt); }

void VideoBios::TeletypeStep(uint8_t ch, std::optional<uint8_t> attr) {
  // A cursor left off the page (02h keeps any value) is brought back first.
  int row = s_.cursorRow() < kRows ? s_.cursorRow() : kRows - 1;
  int col = s_.cursorCol() < kColumns ? s_.cursorCol() : kColumns - 1;
  switch (ch) {
    case 0x07:
      s_.Bell();
      break;
    case 0x08:
      // Backspace only moves the cursor; it erases nothing and stops at column 0.
      if (col > 0) --col;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x0D:
      col = 0;
      break;
    default: {
      Cell c = s_.At(row, col);
      c.ch = ch;
      if (attr) c.attr = *attr;
      s_.Put(row, col, c);
      // The wrap comes with the character in column 79, not with the next one, so writing to the
      // last cell of the page scrolls at once.
      if (++col >= kColumns) {
        col = 0;
        ++row;
      }
      break;
    }
  }
  if (row >= kRows) {
    // As the PC BIOS does: the new bottom line takes the attribute of the
    // cell the cursor stands on. Done here, not by a nested INT 10h.
    row = kRows - 1;
    // Read before the scroll, which replaces the bottom row. After a line feed this is the cell in
    // the cursor's column, after a wrap the one in column 0.
    uint8_t fill = s_.At(row, col).attr;
    s_.Scroll(0, 0, kRows - 1, kColumns - 1, 1, fill);
  }
  s_.SetCursor(uint8_t(row), uint8_t(col));
}

void VideoBios::WriteString(uint8_t mode, uint8_t row, uint8_t col, const uint8_t* data, uint16_t length,
                            uint8_t attr) {
  if (mode > 3) return;
  const bool withAttrs = mode & 2;
  const bool moveCursor = mode & 1;
  // Saved before the move to the start position, since each step below moves the real cursor.
  const uint8_t savedRow = s_.cursorRow(), savedCol = s_.cursorCol();
  s_.SetCursor(row, col);
  for (uint16_t i = 0; i < length; ++i) {
    // The length counts characters, not bytes: with attributes the buffer must hold twice as many
    // bytes, and character 3 sits at offsets 6 and 7.
    uint8_t ch = withAttrs ? data[2 * i] : data[i];
    uint8_t a = withAttrs ? data[2 * i + 1] : attr;
    TeletypeStep(ch, a);
  }
  // Restores the old coordinates even if the text scrolled the page, so the cursor may then stand
  // on different text.
  if (!moveCursor) s_.SetCursor(savedRow, savedCol);
}

// ---- the program's side: through the vector ------------------------------

namespace {
// Returns the registers as the interrupt left them, which is where the query functions below find
// their answers.
Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  Intr(0x10, r);
  return r;
}
// High byte first, as in AH:AL: Pair(0x0E, 0x41) gives 0x0E41.
uint16_t Pair(uint8_t hi, uint8_t lo) { return uint16_t((hi << 8) | lo); }
}  // namespace

void SetMode(uint8_t mode) { Call(Pair(0x00, mode)); }
void SetCursorShape(uint8_t start, uint8_t end) { Call(0x0100, 0, Pair(start, end)); }
void SetCursor(uint8_t row, uint8_t col) { Call(0x0200, 0, 0, Pair(row, col)); }

CursorInfo GetCursor() {
  Regs r = Call(0x0300);
  return CursorInfo{r.dh(), r.dl(), r.ch(), r.cl()};
}

void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  // The attribute travels in BH here, but in BL for the character writes.
  Call(Pair(0x06, lines), Pair(attr, 0), Pair(top, left), Pair(bottom, right));
}

void ScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  Call(Pair(0x07, lines), Pair(attr, 0), Pair(top, left), Pair(bottom, right));
}

Cell ReadCharAttr() {
  Regs r = Call(0x0800);
  return Cell{r.al(), r.ah()};
}

void WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count) { Call(Pair(0x09, ch), attr, count); }
void WriteChar(uint8_t ch, uint16_t count) { Call(Pair(0x0A, ch), 0, count); }
void Teletype(uint8_t ch) { Call(Pair(0x0E, ch)); }

ModeInfo GetMode() {
  Regs r = Call(0x0F00);
  return ModeInfo{r.al(), r.ah(), r.bh()};
}

void WriteString(uint8_t mode, uint8_t row, uint8_t col, const void* data, uint16_t length, uint8_t attr) {
  Regs r;
  r.ax = Pair(0x13, mode);
  r.bx = attr;
  r.cx = length;
  r.dx = Pair(row, col);
  // Regs holds a non-const pointer; VideoBios::Handle turns it back to const and only reads
  // through it.
  r.buf = const_cast<void*>(data);
  Intr(0x10, r);
}

Cell ReadCellAt(uint8_t row, uint8_t col) {
  // Function 08h takes no position, so the cursor has to be moved first.
  SetCursor(row, col);
  return ReadCharAttr();
}

void WriteCellAt(uint8_t row, uint8_t col, Cell c) {
  SetCursor(row, col);
  WriteCharAttr(c.ch, c.attr, 1);
}

}  // namespace pc::bios
