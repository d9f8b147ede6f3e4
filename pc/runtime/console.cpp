/*
 * Text output and key input confined to a window on the PC screen, done through the BIOS or
 * straight into its screen cells. The state belongs to the current machine: Raw finds or creates
 * it, while S also resets it on the first use in a program run, so most calls go through S. Write
 * both draws characters and gathers them into lines, which go to a sink, the message count and the
 * machine's log.
 */
#include "pc/runtime/console.h"

#include <map>
#include <memory>
#include <string>

#include "pc/bios/bios.h"
#include "pc/machine/machine.h"
#include "pc/runtime/program.h"

namespace pc::rt {

namespace {

// A line longer than this (a program that never ends its lines) is not
// collected further.
constexpr size_t kMaxLine = 4096;

struct ConsoleState {
  bool started = false;
  uint8_t attr = 0x07, normAttr = 0x07;
  // The window, 0-based and inclusive.
  uint8_t x1 = 0, y1 = 0, x2 = bios::kColumns - 1, y2 = bios::kRows - 1;
  bool direct = true;
  // Scan code still owed to the next ReadKey, or -1 when there is none.
  int pendingScan = -1;
  std::string line;
  ConsoleLineSink sink;
  // Open ScreenRows scopes.
  int screenRows = 0;
  // Messages that were not blank, this program run.
  int messages = 0;
};

class Holder;
std::map<const Machine*, Holder*>& Registry() {
  static std::map<const Machine*, Holder*> r;
  return r;
}

// The unit's state, owned by the machine.
class Holder {
 public:
  explicit Holder(Machine& m) : m_(m) { Registry()[&m] = this; }
  // Removed here so that a later machine at the same address cannot find a dead entry.
  ~Holder() { Registry().erase(&m_); }
  ConsoleState state;

 private:
  Machine& m_;
};

// Does no start-up, so the state can be read or prepared outside a program run.
ConsoleState& Raw(Machine& m) {
  auto it = Registry().find(&m);
  if (it != Registry().end()) return it->second->state;
  return m.Own(std::make_unique<Holder>(m)).state;
}

// The unit's start-up, the first time a program uses it.
ConsoleState& S() {
  // The sink is absent from the reset below and so outlasts program runs.
  ConsoleState& st = Raw(M());
  if (!st.started) {
    st.started = true;
    st.attr = st.normAttr = bios::ReadCharAttr().attr;
    st.x1 = st.y1 = 0;
    st.x2 = bios::kColumns - 1;
    st.y2 = bios::kRows - 1;
    st.direct = true;
    st.pendingScan = -1;
    st.line.clear();
    st.screenRows = 0;
    st.messages = 0;
    // The next program run starts the unit again.
    if (ProgramRunning()) AddExitProc([&st] { st.started = false; });
  }
  return st;
}

// Carriage returns and other control bytes are dropped, and a backspace takes back one character:
// "ab\bc\r\n" yields "ac".
void NoteLine(Machine& m, ConsoleState& st, uint8_t ch) {
  switch (ch) {
    case '\n': {
      std::string line = std::move(st.line);
      st.line.clear();
      if (st.screenRows > 0) break;
      if (st.sink) st.sink(line);
      // Blank lines reach the sink but are neither counted nor logged.
      if (line.find_first_not_of(' ') == std::string::npos) break;
      ++st.messages;
      m.Log(line);
      break;
    }
    case '\b':
      if (!st.line.empty()) st.line.pop_back();
      break;
    default:
      if (ch >= 0x20 && st.line.size() < kMaxLine) st.line.push_back(char(ch));
      break;
  }
}

}  // namespace

uint8_t TextAttr() { return S().attr; }
void SetTextAttr(uint8_t attr) { S().attr = attr; }

void TextColor(uint8_t colour) {
  ConsoleState& st = S();
  // Mask 0x70 keeps the background: attribute 0x17 with colour 0x0E gives 0x1E.
  st.attr = uint8_t((st.attr & 0x70) | (colour & 0x0F) | (colour & Blink));
}

void TextBackground(uint8_t colour) {
  ConsoleState& st = S();
  // Mask 0x8F keeps the foreground and the top bit; 0x07 with colour 1 gives 0x17.
  st.attr = uint8_t((st.attr & 0x8F) | ((colour & 0x07) << 4));
}

void NormVideo() {
  ConsoleState& st = S();
  st.attr = st.normAttr;
}

void Window(int x1, int y1, int x2, int y2) {
  // A bad rectangle is ignored, leaving window and cursor as they were.
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > bios::kColumns || y2 > bios::kRows) return;
  ConsoleState& st = S();
  st.x1 = uint8_t(x1 - 1);
  st.y1 = uint8_t(y1 - 1);
  st.x2 = uint8_t(x2 - 1);
  st.y2 = uint8_t(y2 - 1);
  GotoXY(1, 1);
}

uint16_t WindMin() {
  ConsoleState& st = S();
  // Row in the high byte, column in the low: after Window(11, 6, 70, 20) this is 0x050A.
  return uint16_t((st.y1 << 8) | st.x1);
}

uint16_t WindMax() {
  ConsoleState& st = S();
  return uint16_t((st.y2 << 8) | st.x2);
}

void GotoXY(int x, int y) {
  ConsoleState& st = S();
  // Text placed on the screen piece by piece is not a line of its own.
  st.line.clear();
  int col = st.x1 + x - 1, row = st.y1 + y - 1;
  if (x < 1 || y < 1 || col > st.x2 || row > st.y2) return;
  bios::SetCursor(uint8_t(row), uint8_t(col));
}

int WhereX() { return bios::GetCursor().col - S().x1 + 1; }
int WhereY() { return bios::GetCursor().row - S().y1 + 1; }

void ClrScr() {
  ConsoleState& st = S();
  st.line.clear();
  // A count of 0 blanks the whole rectangle instead of scrolling it.
  bios::ScrollUp(0, st.attr, st.y1, st.x1, st.y2, st.x2);
  bios::SetCursor(st.y1, st.x1);
}

void ClrEol() {
  ConsoleState& st = S();
  bios::CursorInfo cur = bios::GetCursor();
  bios::ScrollUp(0, st.attr, cur.row, cur.col, cur.row, st.x2);
}

void Write(std::string_view text) {
  ConsoleState& st = S();
  bios::CursorInfo cur = bios::GetCursor();
  int x = cur.col, y = cur.row;
  int biosX = x, biosY = y;  // where the BIOS cursor stands
  auto placeBiosCursor = [&] {
    if (biosX == x && biosY == y) return;
    bios::SetCursor(uint8_t(y), uint8_t(x));
    biosX = x;
    biosY = y;
  };
  // In direct mode x and y advance locally and the BIOS cursor moves only once, after the loop.
  bios::Screen* direct = st.direct ? &bios::TheBios().screen() : nullptr;
  for (char c : text) {
    uint8_t ch = uint8_t(c);
    NoteLine(M(), st, ch);
    switch (ch) {
      case '\a':
        bios::Teletype(ch);
        break;
      case '\b':
        if (x > st.x1) --x;
        break;
      case '\n':
        // Keeps the column, which is why WriteLn sends "\r\n".
        ++y;
        break;
      case '\r':
        x = st.x1;
        break;
      default:
        if (direct) {
          direct->Put(y, x, bios::Cell{ch, st.attr});
        } else {
          // The sequence a mirror on 10h follows: move, then write in place.
          placeBiosCursor();
          bios::WriteCharAttr(ch, st.attr, 1);
        }
        // Wraps as soon as the last column is filled, so filling the bottom right cell scrolls the
        // window.
        if (++x > st.x2) {
          x = st.x1;
          ++y;
        }
        break;
    }
    if (y > st.y2) {
      bios::ScrollUp(1, st.attr, st.y1, st.x1, st.y2, st.x2);
      y = st.y2;
    }
  }
  placeBiosCursor();
}

void Write(char ch) { Write(std::string_view(&ch, 1)); }

void WriteLn(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

bool KeyPressed() {
  ConsoleState& st = S();
  return st.pendingScan >= 0 || bios::PeekKey().has_value();
}

uint8_t ReadKey() {
  ConsoleState& st = S();
  if (st.pendingScan >= 0) {
    uint8_t scan = uint8_t(st.pendingScan);
    st.pendingScan = -1;
    return scan;
  }
  bios::Key k = bios::ReadKey();
  // An extended key takes two calls: Up gives 0 first, then its scan code 0x48.
  if (k.ascii == 0) st.pendingScan = k.scan;
  return k.ascii;
}

void CursorOn() {
  S();
  uint16_t shape = bios::GetMode().mode == bios::kModeMonochrome ? bios::kMonoCursor : bios::kColourCursor;
  bios::SetCursorShape(uint8_t(shape >> 8), uint8_t(shape));
}

void CursorOff() {
  S();
  bios::SetCursorShape(bios::kCursorHidden, 0);
}

bool DirectVideo() { return S().direct; }
void SetDirectVideo(bool on) { S().direct = on; }

void SetConsoleLineSink(Machine& m, ConsoleLineSink sink) { Raw(m).sink = std::move(sink); }

// The count stays readable after the program ends, until the next start-up clears it.
int MessagesShown() { return Raw(M()).messages; }

void NoteMessage(std::string_view text) {
  ++Raw(M()).messages;
  M().Log(text);
}

// S runs any start-up before the increment, which would otherwise be zeroed. The machine is
// remembered so the destructor adjusts the same one.
ScreenRows::ScreenRows() : m_(&M()) { ++S().screenRows; }

ScreenRows::~ScreenRows() {
  ConsoleState& st = Raw(*m_);
  // A start-up during the scope may already have zeroed the count, so it must not go negative.
  if (st.screenRows > 0) --st.screenRows;
}

}  // namespace pc::rt
