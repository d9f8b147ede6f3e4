/*
 * Turns drawing calls into RIPscrip bytes and sends them to a replaceable sink. Each drawing call
 * passes its letter, numbers and text to Command, which builds the command in a scratch buffer and
 * appends it to the pending line, or to the held group while grouping is on. RipFlush frames the
 * line and hands it to Send. All pending state sits in g_rip, which has no lock, so drawing
 * belongs on one thread. The last line stays pending until RipFlush or RipEndScene runs.
 */
#include "doorkit/rip/ripwriter.h"

#include <algorithm>
#include <initializer_list>

#include "pc/dos/dos.h"

namespace door {

namespace {

// A length-counted buffer of at most 255 characters; what does not fit is
// dropped.
struct Buffer {
  uint16_t count = 0;
  uint8_t data[kRipBufferMax];

  void Put(uint8_t c) {
    if (count < kRipBufferMax) data[count++] = c;
  }
  void Put(std::string_view s) {
    // The subtraction cannot go below zero because count never passes kRipBufferMax. With count at
    // 250, a 10-character text has its first 5 characters copied.
    uint16_t n = uint16_t(std::min<size_t>(s.size(), size_t(kRipBufferMax - count)));
    std::copy_n(reinterpret_cast<const uint8_t*>(s.data()), n, data + count);
    count = uint16_t(count + n);
  }
};

// The constructor gives the line its start character, so commands can be written even before
// RipWriterStart has run.
struct WriterState {
  Buffer command;
  Buffer line;
  Buffer group;  // commands held for one line (RipBeginOneLine)
  bool grouping = false;
  BlockWriter sink;
  WriterState() { line.Put(uint8_t(kRipStart)); }
};

WriterState g_rip;

// A count of 1 therefore means an empty line, which RipFlush relies on.
void ResetLine() {
  g_rip.line.count = 0;
  g_rip.line.Put(uint8_t(kRipStart));
}

// No sink: the local console's standard output, DOS write to handle 1 through
// the interrupt 21h vector (so a hook on 21h sees the bytes).
void WriteStandardOutput(uint16_t count, const uint8_t* bytes) {
  uint16_t written = 0;
  pc::dos::Write(1, bytes, count, written);
}

void Send(uint16_t count, const uint8_t* bytes) {
  if (g_rip.sink)
    g_rip.sink(count, bytes);
  else
    WriteStandardOutput(count, bytes);
}

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Digits come out least significant first and are then written backwards. 640 at width 2 gives 28
// (S), then 17 (H), and is written as HS; 5 gives 05.
void PutMegaNum(Buffer& b, int32_t value, int width) {
  char digits[8];  // 36^7 > 2^32
  int n = 0;
  uint32_t v = value < 0 ? 0u : uint32_t(value);
  // The body runs at least once, so 0 still yields one digit.
  do {
    digits[n++] = kDigits[v % 36];
    v /= 36;
  } while (v != 0);
  for (int i = n; i < width; ++i) b.Put('0');
  while (n > 0) b.Put(uint8_t(digits[--n]));
}

struct Param {
  int32_t value;
  int width;
};

// Builds one command and packs it into the line.
void Command(char level, char letter, std::initializer_list<Param> params, std::string_view text = {}) {
  Buffer& cmd = g_rip.command;
  cmd.count = 0;
  cmd.Put('|');
  // Level 0 is left out of the output: RipColor(15) writes |c0F, while RipKillMouseFields writes
  // |1K.
  if (level != '0') cmd.Put(uint8_t(level));
  cmd.Put(uint8_t(letter));
  for (const Param& p : params) PutMegaNum(cmd, p.value, p.width);
  // Text is added unescaped. A caller with outside text must pass it through EscapeRipText first,
  // or a | in it would start a new command.
  cmd.Put(text);
  const std::string_view built(reinterpret_cast<const char*>(cmd.data), cmd.count);
  if (g_rip.grouping) {
    g_rip.group.Put(built);
  } else {
    // The count includes the start character. At 70, a command of 8 bytes still fits (78), but one
    // of 9 sends the line first.
    if (g_rip.line.count + cmd.count > kRipLineWidth) RipFlush();
    g_rip.line.Put(built);
  }
  cmd.count = 0;
}

}  // namespace

// A line still pending is thrown away, not sent to either sink.
void RipWriterStart(BlockWriter sink) {
  g_rip.command.count = 0;
  g_rip.group.count = 0;
  g_rip.grouping = false;
  ResetLine();
  g_rip.sink = std::move(sink);
}

// The pending line is kept, so what was queued before the change goes to the new sink at the next
// flush.
void RipSetOutput(BlockWriter sink) { g_rip.sink = std::move(sink); }

void RipFlush() {
  if (g_rip.line.count <= 1) {
    ResetLine();
    return;
  }
  // Take the line first, so a sink that ends the program (a lost carrier)
  // leaves an empty line behind, not one sent twice.
  Buffer line = g_rip.line;
  ResetLine();
  uint8_t piece[kRipLineWidth + 3];
  // A 100-byte line goes out as 78 bytes plus backslash, CR and LF, then 22 bytes plus CR and LF.
  // At exactly 78 there is one piece and no backslash.
  for (uint16_t at = 0; at < line.count; at = uint16_t(at + kRipLineWidth)) {
    uint16_t n = std::min<uint16_t>(kRipLineWidth, uint16_t(line.count - at));
    std::copy_n(line.data + at, n, piece);
    if (at + n < line.count) piece[n++] = '\\';
    piece[n++] = '\r';
    piece[n++] = '\n';
    Send(n, piece);
  }
}

// The pair does not nest: a second begin drops what the first had gathered. Everything between
// them must fit in 254 bytes, since the line's start character takes one of the 255 and Buffer
// drops the rest.
void RipBeginOneLine() {
  g_rip.group.count = 0;
  g_rip.grouping = true;
}

void RipEndOneLine() {
  g_rip.grouping = false;
  if (g_rip.group.count == 0) return;
  // Flushing here gives the group a fresh line, where up to 77 bytes fit beside the start
  // character.
  if (g_rip.line.count + g_rip.group.count > kRipLineWidth) RipFlush();
  g_rip.line.Put(std::string_view(reinterpret_cast<const char*>(g_rip.group.data), g_rip.group.count));
  g_rip.group.count = 0;
}

// Call it after RipEndOneLine: while grouping is on, RipNoMore goes into the group, and RipFlush
// does not send that.
void RipEndScene() {
  RipNoMore();
  RipNoMore();
  RipNoMore();
  RipFlush();
}

std::string RipMegaNum(int32_t value, int width) {
  Buffer b;
  PutMegaNum(b, value, width);
  return std::string(reinterpret_cast<const char*>(b.data), b.count);
}

// ---- level 0 ----

void RipTextWindow(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t wrap, int32_t size) {
  Command('0', 'w', {{x0, 2}, {y0, 2}, {x1, 2}, {y1, 2}, {wrap, 1}, {size, 1}});
}
void RipViewport(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Command('0', 'v', {{x0, 2}, {y0, 2}, {x1, 2}, {y1, 2}});
}
void RipResetWindows() { Command('0', '*', {}); }
void RipColor(int32_t colour) { Command('0', 'c', {{colour, 2}}); }
void RipWriteMode(int32_t mode) { Command('0', 'W', {{mode, 1}}); }
void RipTextXY(int32_t x, int32_t y, std::string_view text) { Command('0', '@', {{x, 2}, {y, 2}}, text); }
void RipFontStyle(int32_t font, int32_t direction, int32_t size, int32_t reserved) {
  Command('0', 'Y', {{font, 2}, {direction, 2}, {size, 2}, {reserved, 2}});
}
void RipLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Command('0', 'L', {{x0, 2}, {y0, 2}, {x1, 2}, {y1, 2}});
}
void RipBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { Command('0', 'B', {{x0, 2}, {y0, 2}, {x1, 2}, {y1, 2}}); }
void RipFilledOval(int32_t x, int32_t y, int32_t xRadius, int32_t yRadius) {
  Command('0', 'o', {{x, 2}, {y, 2}, {xRadius, 2}, {yRadius, 2}});
}
void RipBezier(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4,
               int32_t segments) {
  Command('0', 'Z', {{x1, 2}, {y1, 2}, {x2, 2}, {y2, 2}, {x3, 2}, {y3, 2}, {x4, 2}, {y4, 2}, {segments, 2}});
}
void RipFloodFill(int32_t x, int32_t y, int32_t borderColour) {
  Command('0', 'F', {{x, 2}, {y, 2}, {borderColour, 2}});
}
void RipLineStyle(int32_t style, int32_t userPattern, int32_t thickness) {
  // The pattern needs four digits because two reach only 1295 (ZZ); 65535 is written as 1EKF.
  Command('0', '=', {{style, 2}, {userPattern, 4}, {thickness, 2}});
}
void RipFillStyle(int32_t pattern, int32_t colour) { Command('0', 'S', {{pattern, 2}, {colour, 2}}); }
void RipFillPattern(int32_t r1, int32_t r2, int32_t r3, int32_t r4, int32_t r5, int32_t r6, int32_t r7, int32_t r8,
                    int32_t colour) {
  Command('0', 's', {{r1, 2}, {r2, 2}, {r3, 2}, {r4, 2}, {r5, 2}, {r6, 2}, {r7, 2}, {r8, 2}, {colour, 2}});
}
void RipNoMore() { Command('0', '#', {}); }
void RipSetBorder(int32_t on) { Command('0', 'N', {{on, 2}}); }

// ---- level 1 ----

void RipMouse(int32_t number, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t click, int32_t clear,
              int32_t reserved, std::string_view text) {
  Command('1', 'M', {{number, 2}, {x0, 2}, {y0, 2}, {x1, 2}, {y1, 2}, {click, 1}, {clear, 1}, {reserved, 5}}, text);
}
void RipKillMouseFields() { Command('1', 'K', {}); }
void RipBeginText(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t reserved) {
  Command('1', 'T', {{x0, 2}, {y0, 2}, {x1, 2}, {y1, 2}, {reserved, 2}});
}
void RipRegionText(int32_t justify, std::string_view text) { Command('1', 't', {{justify, 1}}, text); }
void RipEndText() { Command('1', 'E', {}); }
void RipGetImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t reserved) {
  Command('1', 'C', {{x0, 2}, {y0, 2}, {x1, 2}, {y1, 2}, {reserved, 1}});
}
void RipPutImage(int32_t x, int32_t y, int32_t mode, int32_t reserved) {
  Command('1', 'P', {{x, 2}, {y, 2}, {mode, 2}, {reserved, 1}});
}
void RipLoadIcon(int32_t x, int32_t y, int32_t mode, int32_t clipboard, int32_t reserved, std::string_view fileName) {
  Command('1', 'I', {{x, 2}, {y, 2}, {mode, 2}, {clipboard, 1}, {reserved, 2}}, fileName);
}
void RipButtonStyle(int32_t width, int32_t height, int32_t orientation, int32_t flags, int32_t bevelSize,
                    int32_t labelColour, int32_t labelShadowColour, int32_t highlightColour, int32_t shadowColour,
                    int32_t surfaceColour, int32_t group, int32_t flags2, int32_t underlineColour, int32_t cornerColour,
                    int32_t reserved) {
  // Parameters carry no separators, so order and widths are the format: these add up to 36 digits
  // after |1B.
  Command('1', 'B',
          {{width, 2},
           {height, 2},
           {orientation, 2},
           {flags, 4},
           {bevelSize, 2},
           {labelColour, 2},
           {labelShadowColour, 2},
           {highlightColour, 2},
           {shadowColour, 2},
           {surfaceColour, 2},
           {group, 2},
           {flags2, 2},
           {underlineColour, 2},
           {cornerColour, 2},
           {reserved, 6}});
}
void RipButton(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hotKey, int32_t flags, int32_t reserved,
               std::string_view text) {
  Command('1', 'U', {{x0, 2}, {y0, 2}, {x1, 2}, {y1, 2}, {hotKey, 2}, {flags, 1}, {reserved, 1}}, text);
}
// The command letter is the escape byte. RipQuery(0, "$SMF$") writes |1, that byte, then
// 0000$SMF$.
void RipQuery(int32_t mode, std::string_view text) { Command('1', '\x1b', {{mode, 4}}, text); }
void RipCopyRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t reserved, int32_t destLine) {
  Command('1', 'G', {{x0, 2}, {y0, 2}, {x1, 2}, {y1, 2}, {reserved, 2}, {destLine, 2}});
}
void RipFileQuery(int32_t mode, int32_t reserved, std::string_view fileName) {
  Command('1', 'F', {{mode, 2}, {reserved, 4}}, fileName);
}

std::string EscapeRipText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // a|b becomes a\|b. Run it once per text: a second pass would escape the added backslashes
    // too.
    if (c == '!' || c == '\\' || c == '|') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace door
