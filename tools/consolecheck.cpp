// consolecheck: shows whether this terminal displays the PC screen as the
// door programs draw it: a framed box of code page 437 glyphs in colours.
// Any key ends it. With an argument it prints its usage and exits with 1.
#include <string>

#include "pc/host/real_machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace {

using namespace pc::rt;

void Usage() {
  WriteLn("Usage: consolecheck");
  WriteLn("  Draws a box of PC line and block characters in colours;");
  WriteLn("  any key ends it.");
  Halt(1);
}

// A double frame from (x1, y1) to (x2, y2), 1-based screen corners.
void Frame(int x1, int y1, int x2, int y2) {
  const std::string horizontal(size_t(x2 - x1 - 1), char(0xCD));
  GotoXY(x1, y1);
  Write(std::string(1, char(0xC9)) + horizontal + char(0xBB));
  for (int y = y1 + 1; y < y2; ++y) {
    GotoXY(x1, y);
    Write(char(0xBA));
    GotoXY(x2, y);
    Write(char(0xBA));
  }
  GotoXY(x1, y2);
  Write(std::string(1, char(0xC8)) + horizontal + char(0xBC));
}

void Show() {
  SetDirectVideo(false);  // as the doors draw: everything through INT 10h
  SetTextAttr(0x07);
  ClrScr();
  CursorOff();
  TextColor(Yellow);
  TextBackground(Blue);
  Frame(10, 5, 49, 12);
  Window(11, 6, 48, 11);
  ClrScr();
  TextColor(White);
  WriteLn(" PC screen check");
  TextColor(LightGreen);
  // Shades, blocks, half blocks, middle dot, diamond, arrows, square.
  WriteLn(std::string(" \xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE \xFA \x04 \x18\x19 \xFE"));
  TextColor(LightCyan);
  WriteLn(std::string(" \xDA\xC4\xC2\xC4\xBF \xD5\xCD\xD1\xCD\xB8 \xD6\xC4\xD2\xC4\xB7"));
  TextColor(LightRed | Blink);
  Write(" Press any key");
  Window(1, 1, 80, 25);
  GotoXY(1, 14);
  ReadKey();
  if (KeyPressed()) ReadKey();  // the second half of an extended key
  CursorOn();
  NormVideo();
}

}  // namespace

int main(int argc, char** argv) {
  return pc::host::RunMain(argc, argv, [] {
    if (ParamCount() > 0) Usage();
    Show();
  });
}
