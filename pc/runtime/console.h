// The console unit of a DOS program's run-time: text attribute, text window,
// cursor, clearing, writing, key reading, and the switch between direct
// video writes and writes through the video BIOS.
//
// Coordinates are 1-based and, for GotoXY/WhereX/WhereY, relative to the
// text window. With DirectVideo off, every character (INT 10h 09h) and every
// cursor move (02h) goes through interrupt 10h, so a hook there sees all
// local output; with it on, characters are stored straight into the
// screen's cells. Scrolling, clearing and the cursor always use INT 10h;
// keys come from INT 16h.
//
// The unit starts afresh the first time a program uses it: window = whole
// screen, DirectVideo on, TextAttr = the attribute under the cursor.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

namespace pc {
class Machine;
}

namespace pc::rt {

enum Colour : uint8_t {
  Black,
  Blue,
  Green,
  Cyan,
  Red,
  Magenta,
  Brown,
  LightGray,
  DarkGray,
  LightBlue,
  LightGreen,
  LightCyan,
  LightRed,
  LightMagenta,
  Yellow,
  White,
  Blink = 0x80,
};

uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
// Foreground 0-15 (plus Blink); background 0-7.
void TextColor(uint8_t colour);
void TextBackground(uint8_t colour);
// The attribute found under the cursor when the unit started.
void NormVideo();

// The text window by its 1-based corners; ignored unless 1 <= x1 <= x2 <= 80
// and 1 <= y1 <= y2 <= 25. Puts the cursor at the window's top left.
void Window(int x1, int y1, int x2, int y2);
// Its corners, 0-based, as words of column (low byte) and row (high byte).
uint16_t WindMin();
uint16_t WindMax();

// Inside the window; a position outside it is ignored.
void GotoXY(int x, int y);
int WhereX();
int WhereY();

// Clear the window / the rest of the cursor's line in the window, in
// TextAttr. ClrScr puts the cursor at (1, 1).
void ClrScr();
void ClrEol();

// Characters in code page 437. CR goes to the window's left edge, LF one
// row down (column kept), BS one column left (not past the edge), BEL rings;
// others are written in TextAttr and move right, wrapping at the window's
// right edge; moving below the window scrolls it up.
void Write(std::string_view text);
void Write(char ch);
// Text, then CR LF.
void WriteLn(std::string_view text = {});

// A key waiting (or the second half of an extended key)?
bool KeyPressed();
// The next key's character; for a key without one, 0 and then its scan code
// on the next call. Waits for a key.
uint8_t ReadKey();

// The hardware cursor shown (normal shape for the mode) or hidden.
void CursorOn();
void CursorOff();

bool DirectVideo();
void SetDirectVideo(bool on);

// Every line the program completes with a line feed through this unit, as
// text without the line end: the program's messages, which a headless
// screen copies to standard error. Text placed with GotoXY or after ClrScr
// starts afresh, so a screen drawn piece by piece never reaches the sink;
// nor do lines written inside a ScreenRows scope. Set on the machine; kept
// across program runs. Each message that is not blank also goes to the
// machine's log.
using ConsoleLineSink = std::function<void(std::string_view line)>;
void SetConsoleLineSink(Machine& m, ConsoleLineSink sink);

// The messages (lines that are not blank) shown since the program started
// (also in an exit procedure, after the unit has stopped).
int MessagesShown();

// A message the program shows its own way (on one of its screens): counted
// and logged as a message line is.
void NoteMessage(std::string_view text);

// While one lives, the lines written are rows of a screen (a table, a box
// of text, a form), not messages. Scopes nest.
class ScreenRows {
 public:
  ScreenRows();
  ~ScreenRows();
  ScreenRows(const ScreenRows&) = delete;
  ScreenRows& operator=(const ScreenRows&) = delete;

 private:
  Machine* m_;
};

}  // namespace pc::rt
