/*
 * Sends the installer's text to the screen through two replaceable hooks and watches the keyboard
 * between pieces of output. Write and WriteChar share one State: after each piece they count line
 * breaks while a StoppableDrawing is alive, and from time to time look for a waiting key. A stop,
 * by key or at the screenful prompt, sets a flag that makes both drop their text until
 * ResumeOutput. StartOutput must come first, since without hooks nothing is shown.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include "doorkit/comm/multitasker.h"
#include "install/screen.h"
#include "install/screen_parts.h"
#include "pc/bios/keyboard.h"
#include "pc/bios/video.h"
#include "pc/runtime/console.h"

namespace install {

namespace {

namespace rt = pc::rt;

constexpr int kScreenLength = 24;
constexpr uint8_t kCtrlC = 3, kCtrlS = 19;

struct State {
  CharOutput charOut = nullptr;
  StringOutput stringOut = nullptr;
  // Counts WriteChar calls only; each look at the keyboard, from Write too, sets it back to 0.
  int charsSinceLook = 0;
  // A form's or choice bar's drawing in progress, and what stops it.
  bool drawing = false;
  std::string drawingHotLetters;
  int linesDrawn = 0;
  // Outlives the drawing that set it; only ResumeOutput and StartOutput clear it.
  bool suppressed = false;
};

State g;

// The installer's screens are written as lines; they are screens, not
// messages for the sysop's log (its errors are logged where they are shown).
void ConsoleChar(char ch) {
  rt::ScreenRows rows;
  rt::Write(ch);
  if (ch == '\r') rt::Write('\n');
}

// Adds a line feed after each carriage return: "A\rB" goes out as "A\r", "\n", "B".
void ConsoleString(std::string_view text) {
  rt::ScreenRows rows;
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    rt::Write(text.substr(from, i + 1 - from));
    rt::Write('\n');
    from = i + 1;
  }
  rt::Write(text.substr(from));
}

// Bypasses the suppressed flag, the line count and the keyboard look, so the stop marks and the
// prompt cannot trigger another stop.
void RawOut(std::string_view text) {
  if (g.stringOut) g.stringOut(text);
}

// The end of a stopped drawing: the mark in colour 8, the type-ahead
// emptied (a hot letter goes back), output off until input is asked for.
void StopDrawing(const KeyEvent& key, bool hotLetter) {
  PushColour(8);
  if (hotLetter) {
    RawOut(std::string("(") + char(key.ch) + ")\r");
  } else {
    RawOut("^C\r");
  }
  PopColour();
  // Must come before QueueKey, or the hot letter would be thrown away with the rest.
  ClearTypeAhead();
  if (hotLetter) QueueKey(key);
  g.suppressed = true;
}

bool IsHotLetter(uint8_t ch) {
  // The stored letters are upper case, so either case of the key matches.
  return ch != 0 && g.drawingHotLetters.find(char(std::toupper(ch))) != std::string::npos;
}

// Between pieces of output: a waiting key pauses (^S), stops a drawing, or
// goes to the type-ahead ring.
void LookAtKeyboard() {
  g.charsSinceLook = 0;
  if (!pc::bios::PeekKey()) return;
  KeyEvent key = ReadKeyboard();
  if (key.ch == kCtrlS) {
    while (!pc::bios::PeekKey()) door::GiveUpTimeSlice(4);
    // Whatever key ends the pause is discarded.
    ReadKeyboard();
    return;
  }
  // Outside a drawing these keys are ordinary input and go to the ring.
  if (g.drawing && (key.ch == kCtrlC || key.ch == ' ' || IsHotLetter(key.ch))) {
    StopDrawing(key, IsHotLetter(key.ch));
    return;
  }
  QueueKey(key);
}

// A line break during a drawing counts towards the screenful.
void CountLineBreaks(std::string_view text) {
  if (!g.drawing) return;
  for (char c : text) {
    if (c != '\r' || g.suppressed) continue;
    // The 24th break since the drawing began, or since the last prompt, brings up the prompt.
    if (++g.linesDrawn < kScreenLength) continue;
    g.linesDrawn = 0;
    RawOut("(C)ontinue, (S)top? ");
    // Keys other than C and S, in either case, are ignored.
    for (;;) {
      KeyEvent k = ReadKeyboard();
      uint8_t up = uint8_t(std::toupper(k.ch));
      if (up == 'C') break;
      if (up == 'S') {
        ClearTypeAhead();
        RawOut("\r");
        g.suppressed = true;
        return;
      }
    }
    RawOut("\r");
  }
}

}  // namespace

// ---- output ----

void SetOutputHooks(CharOutput ch, StringOutput text) {
  g.charOut = ch;
  g.stringOut = text;
}

void ConsoleOutputHooks() { SetOutputHooks(ConsoleChar, ConsoleString); }

void Write(std::string_view text) {
  if (g.suppressed) return;
  // The whole text goes out before its breaks are counted, so a prompt never splits it.
  RawOut(text);
  CountLineBreaks(text);
  LookAtKeyboard();
}

void WriteChar(char ch) {
  if (g.suppressed) return;
  if (g.charOut) g.charOut(ch);
  CountLineBreaks(std::string_view(&ch, 1));
  // Looking at every tenth character spares a keyboard check for each one.
  if (++g.charsSinceLook >= 10) LookAtKeyboard();
}

void WriteLine(std::string_view text) { Write(std::string(text) + '\r'); }

StoppableDrawing::StoppableDrawing(std::string_view hotLetters) {
  g.drawing = true;
  g.drawingHotLetters.clear();
  for (char c : hotLetters) g.drawingHotLetters += char(std::toupper(uint8_t(c)));
  g.linesDrawn = 0;
}

// Leaves the suppressed flag alone, so OutputStopped still tells the caller afterwards that the
// drawing was cut short.
StoppableDrawing::~StoppableDrawing() {
  g.drawing = false;
  g.drawingHotLetters.clear();
}

bool OutputStopped() { return g.suppressed; }

void ClearRows(int n) {
  ClearRowRange(1, n);
  GotoRowCol(1, 1);
}

void ClearRowRange(int first, int last) {
  first = std::clamp(first, 1, 25);
  last = std::clamp(last, 1, 25);
  if (last < first) return;
  const uint8_t attr = pc::bios::GetMode().mode == pc::bios::kModeMonochrome ? 0x07 : ColourAttribute(1);
  // A count of 0 blanks the whole window; the BIOS counts rows and columns from 0, hence the - 1.
  pc::bios::ScrollUp(0, attr, uint8_t(first - 1), 0, uint8_t(last - 1), 79);
  door::HotRegionList& z = CurrentZones();
  door::HotRegionList kept;
  for (uint16_t i = 0; i < z.count; ++i) {
    const door::HotRegion& h = z.regions[i];
    // A zone that overlaps the cleared rows even partly is dropped: clearing 5 to 10 removes one
    // on rows 10 to 12 and keeps one on 11 to 12.
    if (h.topRow < first || h.bottomRow > last) kept.regions[kept.count++] = h;
  }
  z = kept;
}

void GotoRowCol(int row, int column) { rt::GotoXY(column, row); }

void ClearToEol() { rt::ClrEol(); }

int CursorRow() { return rt::WhereY(); }
int CursorColumn() { return rt::WhereX(); }

void WriteCentred(std::string_view text) {
  // A text of 20 characters starts at column (78 - 20) / 2 = 29. From column 1 the skip is 28,
  // long enough for a cursor move where the modes allow it; shorter gaps are filled with blanks.
  // If the cursor is already past the target, the text starts where it stands.
  const int target = (78 - int(text.size())) / 2;
  const int skip = target - CursorColumn();
  if (skip > 7 && Modes().fullScreen && Modes().cursorAddressing) {
    GotoRowCol(CursorRow(), target);
  } else if (skip > 0) {
    Write(std::string(size_t(skip), ' '));
  }
  Write(text);
}

void WriteCentredLine(std::string_view text) {
  WriteCentred(text);
  WriteLine();
}

void EnterPause() {
  Write("Press [");
  PushColour(10);
  Write("ENTER");
  PopColour();
  Write("]:");
  for (;;) {
    const Action a = ReadAction();
    if (a.code == kActEnter || a.code == kActClick) break;
  }
  WriteLine();
}

void CancelLine() {
  PushColour(8);
  // Read before the line is written, because the line break moves the cursor off this row.
  const int row = CursorRow();
  door::AddHotRegionRect(CurrentZones(), kZoneCancel, uint16_t(row), 30, uint16_t(row), 50, "", "Press F1 to Cancel");
  WriteCentredLine(" Press F1 to Cancel ");
  PopColour();
}

void ResumeOutput() { g.suppressed = false; }

void StartOutput() {
  // Wipes the hooks too, so other hooks have to be set after this call.
  g = State{};
  ConsoleOutputHooks();
}

}  // namespace install
