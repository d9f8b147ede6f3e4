// The RIPscrip command writer: the one place that encodes RIPscrip commands.
//
// Each operation builds one command ("|", the level digit, the letter, the
// parameters as MegaNums of fixed width, then any text) and packs it into the
// current output line. Lines start with Ctrl-A and carry whole commands up to
// 78 characters; a line goes to the output sink when the next command does
// not fit or on RipFlush. A line longer than 78 characters (one overlong
// command) is sent in pieces of 78, each but the last ending in "\" (the
// RIPscrip 1.54 line continuation), every piece followed by CR LF.
//
// The writer does not look at ripActive: callers draw only for a RIPscrip
// caller.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace door {

// A block output: a byte count and that many bytes (the port's block write,
// the host service's block output, or a test's recorder).
using BlockWriter = std::function<void(uint16_t count, const uint8_t* bytes)>;

inline constexpr char kRipStart = '\x01';
inline constexpr uint16_t kRipLineWidth = 78;
inline constexpr uint16_t kRipBufferMax = 255;

// The unit's start-up: empty command buffer, the line holding only the start
// character, and `sink` as the output (the host service's block output at
// library start; none = the local console's standard output).
void RipWriterStart(BlockWriter sink = {});

// Replaces the output sink. An empty sink sends lines to the local console's
// standard output (DOS write to handle 1, through interrupt 21h so the
// console's hooks see it).
void RipSetOutput(BlockWriter sink);

// Sends the pending line, if it holds more than the start character.
void RipFlush();
// Three RipNoMore, then RipFlush.
void RipEndScene();

// The commands written between the two go out on one line: when the line
// cannot take them all, it is sent first. A terminal that draws a line at
// a time then never shows the state between them.
void RipBeginOneLine();
void RipEndOneLine();

// MegaNum: base 36 (0-9, A-Z), most significant digit first, padded with "0"
// on the left to `width`; a value needing more digits keeps them all.
// Negative values have no encoding; they are written as 0.
std::string RipMegaNum(int32_t value, int width);

// ---- level 0 ----
void RipTextWindow(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t wrap, int32_t size);
void RipViewport(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void RipResetWindows();
void RipColor(int32_t colour);
void RipWriteMode(int32_t mode);
void RipTextXY(int32_t x, int32_t y, std::string_view text);
void RipFontStyle(int32_t font, int32_t direction, int32_t size, int32_t reserved);
void RipLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void RipBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void RipFilledOval(int32_t x, int32_t y, int32_t xRadius, int32_t yRadius);
void RipBezier(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4,
               int32_t segments);
void RipFloodFill(int32_t x, int32_t y, int32_t borderColour);
void RipLineStyle(int32_t style, int32_t userPattern, int32_t thickness);
void RipFillStyle(int32_t pattern, int32_t colour);
void RipFillPattern(int32_t r1, int32_t r2, int32_t r3, int32_t r4, int32_t r5, int32_t r6, int32_t r7, int32_t r8,
                    int32_t colour);
void RipNoMore();
// RIP_SET_BORDER (level 0, "N", flag 2): outlines of filled shapes on (1)
// or off (0). Not in RIPscrip 1.54; terminals that do not know it skip it.
void RipSetBorder(int32_t on);

// ---- level 1 ----
void RipMouse(int32_t number, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t click, int32_t clear,
              int32_t reserved, std::string_view text);
void RipKillMouseFields();
void RipBeginText(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t reserved);
void RipRegionText(int32_t justify, std::string_view text);
void RipEndText();
void RipGetImage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t reserved);
void RipPutImage(int32_t x, int32_t y, int32_t mode, int32_t reserved);
void RipLoadIcon(int32_t x, int32_t y, int32_t mode, int32_t clipboard, int32_t reserved, std::string_view fileName);
void RipButtonStyle(int32_t width, int32_t height, int32_t orientation, int32_t flags, int32_t bevelSize,
                    int32_t labelColour, int32_t labelShadowColour, int32_t highlightColour, int32_t shadowColour,
                    int32_t surfaceColour, int32_t group, int32_t flags2, int32_t underlineColour, int32_t cornerColour,
                    int32_t reserved);
void RipButton(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hotKey, int32_t flags, int32_t reserved,
               std::string_view text);
// `mode` carries the mode and the reserved digits together (width 4).
void RipQuery(int32_t mode, std::string_view text);
void RipCopyRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t reserved, int32_t destLine);
void RipFileQuery(int32_t mode, int32_t reserved, std::string_view fileName);

// Text with a backslash before every "!", "\" and "|", so that text from
// outside (a caller's name) reaches the terminal as text, never as commands.
std::string EscapeRipText(std::string_view text);

}  // namespace door
