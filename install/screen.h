// The installer's terminal layer: output through two hooks, the mode flags,
// the palette of the configuration with a colour stack, cursor and row
// operations, centred text, the Enter pause, the F1 line, the Yes/No choice
// bar, and the keyboard decoded into editing actions (WordStar control keys,
// PC extended keys and ANSI cursor sequences from a remote caller), with a
// type-ahead ring and the local exit key Alt-X.
//
// One header, five files: colours.cpp (palette and colour stack),
// output.cpp (writing, rows, centring, the Enter pause and the F1 line),
// choicebar.cpp, decodekey.cpp (keys, type-ahead, remote input), and
// screen.cpp (modes, zones, the widgets' results, start-up, Alt-X).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "bbsfiles/records.h"
#include "doorkit/comm/mouse.h"

namespace install {

// ---- keyboard actions ----

enum KeyAction : uint8_t {
  kActChar = 0,  // a printable character (Tab: blanks up to the next multiple of 8)
  kActUp = 1,
  kActDown = 2,
  kActLeft = 3,
  kActRight = 4,
  kActHome = 5,
  kActEnd = 6,
  kActBackspace = 7,
  kActDelete = 8,
  kActCtrlY = 9,
  kActF1 = 10,
  kActF2 = 11,
  kActF3 = 12,
  kActF4 = 13,
  kActF5 = 14,
  kActF6 = 15,
  kActPgUp = 16,
  kActPgDn = 17,
  kActWordLeft = 18,
  kActWordRight = 19,
  kActDeleteToEnd = 20,  // ^Q Y
  kActCtrlN = 21,
  kActDeleteWord = 22,  // ^T
  kActCtrlB = 23,
  kActCtrlW = 24,
  kActRedraw = 25,  // ^L
  kActEnter = 27,
  kActInvalid = 28,
  kActCtrlPgUp = 29,
  kActCtrlPgDn = 30,
  kActRestoreLine = 31,  // ^Q L
  kActInsertMode = 32,   // Ins, ^V
  kActEditMode = 38,     // ^O I, ^Q I
  kActCentre = 39,       // ^O C
  kActDone = 40,         // ESC, ^Z, ^K D
  kActCtrlKP = 41,
  kActCtrlKU = 42,
  kActClick = 43,  // a mouse click (the widgets act on its zone)
  kActCtrlKQ = 46,
};

// Zone ids the widgets and screens share.
inline constexpr uint16_t kZoneNext = 50;      // increase, next item
inline constexpr uint16_t kZonePrevious = 51;  // decrease, previous item
inline constexpr uint16_t kZoneCancel = 97;    // the F1 line
inline constexpr uint16_t kZoneRestore = 98;   // F2, restore value
inline constexpr uint16_t kZoneDone = 99;      // ESC, done

// One key as it was read: a character (ch, with its scan code), an
// extended key (ch 0 and its scan code), or a mouse click.
struct KeyEvent {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool remote = false;  // from a remote caller (ESC [ sequences are read)
  bool click = false;   // a mouse click: `mouse` holds it
  door::MouseClick mouse{};
};

// A decoded key: the action, its character (action 0), and for a click
// the id of the zone under it in the current zone list (0 when none) and
// the click itself.
struct Action {
  uint8_t code = kActInvalid;
  uint8_t ch = 0;
  uint16_t zone = 0;
  door::MouseClick mouse{};
  bool rightButton() const { return code == kActClick && mouse.button == 2; }
};

// ---- modes, palette, colours ----

struct ScreenModes {
  bool fullScreen = true;  // cursor addressing, light bars, coloured hot letters
  bool colour = true;
  bool cursorAddressing = true;
};
ScreenModes& Modes();

// Colours 1..11 of the installer's palette, and a configuration given them.
inline constexpr uint8_t kInstallerPalette[bbs::kColours] = {3, 15, 1, 5, 14, 15, 2, 4, 9, 5, 13};
void SetInstallerPalette(bbs::ConfigRecord& c);

// The console attribute of screen colour c (1..11) from the installer's
// palette: foreground on black, colour 2 on colour 3's background;
// monochrome mapped on video mode 7.
uint8_t ColourAttribute(int c);

// What the colour stack saves.
struct CurrentColour {
  uint8_t colour = 1;
  uint8_t foreground = 7, background = 0;
  bool blink = false;
};
const CurrentColour& Colour();

void SetColour(int c);
// Saves the current colour (up to 20; a full stack overwrites its top
// entry), then sets c.
void PushColour(int c);
// Restores the last saved colour; an empty stack restores the bottom entry.
void PopColour();
int ColourStackDepth();

// ---- output ----

// The output hooks: one character, one string. The installer's write to
// the console, a carriage return followed by a line feed.
using CharOutput = void (*)(char ch);
using StringOutput = void (*)(std::string_view text);
void SetOutputHooks(CharOutput ch, StringOutput text);
void ConsoleOutputHooks();

// Text through the hooks, watching the keyboard as it goes (^S pauses,
// other keys go to the type-ahead ring; during a form's or choice bar's
// drawing ^C or Space stops it).
void Write(std::string_view text);
void WriteChar(char ch);
void WriteLine(std::string_view text = {});  // text, then a line break

// While one lives, the output is a form's or a choice bar's drawing: ^C or
// Space (or one of `hotLetters`, which then goes back to the type-ahead
// ring) stops the rest of it, and line breaks are paged.
class StoppableDrawing {
 public:
  explicit StoppableDrawing(std::string_view hotLetters = {});
  ~StoppableDrawing();
  StoppableDrawing(const StoppableDrawing&) = delete;
  StoppableDrawing& operator=(const StoppableDrawing&) = delete;
};
// Output suppressed after a stop, until input is next asked for.
bool OutputStopped();

// Clears rows 1..n (24: below a header; 25: the whole screen) in colour 1
// and homes the cursor. Zones lying wholly in those rows are dropped.
void ClearRows(int n);
// Clears rows first..last in colour 1, the cursor left where it was; zones
// lying wholly in them are dropped.
void ClearRowRange(int first, int last);
void GotoRowCol(int row, int column);
void ClearToEol();
int CursorRow();     // 1-based
int CursorColumn();  // 1-based

// From the current column to column (78 - length) div 2, then the text.
void WriteCentred(std::string_view text);
void WriteCentredLine(std::string_view text);

// "Press [ENTER]:", waits for Enter or a click, then a line break.
void EnterPause();
// " Press F1 to Cancel " centred in colour 8 with a line break; zone 97 on
// this row, columns 30-50, in the current zone list.
void CancelLine();

// The choice bar at the cursor, its first item preselected; the result is
// 'Y' or 'N'. ESC and the right button give 'N' in both.
char YesNoChoice();  // " Yes  No", Yes preselected
char NoYesChoice();  // " No  Yes", No preselected

// ---- keys ----

// The next key: from the type-ahead ring, else the keyboard or the mouse
// (waiting, giving up the processor). Alt-X ends the program here.
KeyEvent NextKey();
// The action of a key; reads the second key of a ^K, ^O or ^Q command and
// the rest of a remote ESC [ sequence itself.
Action DecodeKey(const KeyEvent& key);
// NextKey and DecodeKey.
Action ReadAction();

// Keys queued as if typed ahead (read before the keyboard); false when the
// 40-entry ring is full.
bool QueueKey(const KeyEvent& key);
void ClearTypeAhead();
int TypeAheadCount();

// Remote input (the host's communications service while it has a caller
// on line). A test may replace it; reset by ScreenStart.
struct RemoteInput {
  bool (*ready)() = nullptr;
  uint8_t (*read)() = nullptr;
};
void SetRemoteInput(RemoteInput in);
// Ticks the layer waits for the rest of a remote ESC [ sequence (2..8).
int EscapeWaitTicks();

// ---- zones and the widgets' results ----

// The current zone list (the layer's own unless a widget put its copy in).
door::HotRegionList& CurrentZones();
// Sets the list new zones go to; returns the one it replaces.
door::HotRegionList* SetCurrentZones(door::HotRegionList* list);

// While it lives, the current zone list is a copy of the one that was
// current, for a widget to extend; the old list comes back afterwards.
class ZoneScope {
 public:
  ZoneScope();
  ~ZoneScope();
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;
  door::HotRegionList& zones() { return copy_; }

 private:
  door::HotRegionList copy_;
  door::HotRegionList* saved_;
};

// The last form action: 40 done, 10 cancelled (F1), 43 done by the done zone.
uint8_t LastFormAction();
void SetLastFormAction(uint8_t action);

// The line editor's insert mode (on at start).
bool InsertMode();
void SetInsertMode(bool on);

// ---- start-up and the local exit ----

// The layer's start: screen writing from /D or /B on the command line (or
// the host's control block), the Ctrl-Break and Ctrl-C handlers that do
// nothing, the colour stack, type-ahead and paging reset, insert mode on,
// colour 1 pushed. Run after the mouse and the configuration layer start.
void ScreenStart();
bool DirectScreenWrites();

// What Alt-X does: cursor shape back, this node's activity byte reset,
// colour 1, files closed, the screen cleared, exit code 0.
[[noreturn]] void LocalExit();

}  // namespace install
