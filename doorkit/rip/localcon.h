// The local console mirror: the text picture of a game on the local 80×25
// console (rows 1-24 for the game, row 25 the banner). Boxed windows with a
// shadow that restore what lay beneath them, frame glyphs, the banner row,
// and the two ways of keeping local drawing and the caller's screen apart:
// the host's video hooks swapped out around drawing for a RIP caller under
// the host, and, for a text caller, redraws made with the mirror off and
// only the cells that changed written again with the mirror on.
//
// Cells are read straight from the video service (reads send nothing to a
// mirror) and written through interrupt 10h, so a mirror sees every write.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/startup/ptrlist.h"

namespace door {

// Glyph indexes of a BoxChars set.
enum BoxGlyph : int {
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
  kVertical,
  kHorizontal,
  kLeftTee,
  kRightTee,
  kTopTee,
  kBottomTee,
  kCross,
};

// Frame glyphs of code page 437: single, double, or double in one direction.
struct BoxChars {
  bool vDouble = false;
  bool hDouble = false;
  const uint8_t* glyphs = nullptr;

  void Init(bool vDoubleLines, bool hDoubleLines);
  // Index 0-10; anything else (or before Init) is a blank.
  uint8_t Glyph(int index) const;
};

struct WindowColours {
  uint8_t insideFg = 7, insideBg = 0;
  uint8_t frameFg = 7, frameBg = 0;
};

// A boxed window on the local console. It lives on the heap: Close puts
// back what it covered and frees it. Deleting an open window undoes its
// drawing the same way.
class LocalWindow {
 public:
  LocalWindow() = default;
  LocalWindow(const LocalWindow&) = delete;
  LocalWindow& operator=(const LocalWindow&) = delete;
  virtual ~LocalWindow();

  // x, y: the frame's top-left corner in the text window in force; -1
  // centres. hStyle/vStyle: 1 single lines, other values double; vStyle 0
  // no frame at all. titleAlign: 0 left, 1 centred, 2 right.
  virtual void Open(int x, int y, int width, int height, std::string_view title, uint8_t titleAlign,
                    WindowColours colours, uint8_t hStyle, uint8_t vStyle, bool hideCursor);
  virtual void Close();
  // A divider across the window at inner row `row`, with tees that fit.
  virtual void Separator(int row, uint8_t hStyle);

  int InnerWidth() const { return right - left - 1; }
  int InnerHeight() const { return bottom - top - 1; }

  // Frame corners, 1-based, relative to the text window at opening.
  uint8_t left = 0, top = 0, right = 0, bottom = 0;
  bool hideCursor = false;
  uint8_t savedX = 1, savedY = 1;
  uint8_t savedAttr = 0x07;
  uint16_t savedWindowMin = 0, savedWindowMax = 0;
  uint8_t hStyle = 1, vStyle = 1;
  BoxChars frame;
  std::string title;
  uint8_t titleAlign = 0;
  WindowColours colours;

 protected:
  // Everything Close does except freeing.
  void Undo();

 private:
  bool open_ = false;
};

// A frame from (x1, y1) to (x2, y2) in the text window, in the current
// colours, its inside filled with `fill`.
void DrawLocalBox(bool vDouble, bool hDouble, int x1, int y1, int x2, int y2, uint8_t fill);

// Screen snapshots on a stack. Coordinates are 1-based in the text window;
// what lies off the screen is left out.
void SaveRegion(int top, int left, int bottom, int right, PtrList& stack);
// Pops a snapshot and writes it back, then the cell under the cursor, and
// puts the cursor back. Nothing when the stack is empty.
void RestoreRegion(PtrList& stack);
// Pops the newest snapshot and the one under it and writes again every
// cell where they differ, then puts the cursor where the newest found it.
void ResendChanges(PtrList& stack);

// The stacks of open local windows and of mirror updates.
PtrList& LocalWindowStack();
PtrList& MirrorStack();

// Bracket a local redraw for a text caller: drawn with the mirror off, then
// only the changed cells sent. Pairs; nothing for other callers.
void BeginLocalDraw();
void EndLocalDraw();

// The three texts of the banner's top line.
inline constexpr std::string_view kBannerLocalMode =
    "Local mode. Graphics are only available to callers with RIP terminals.";
inline constexpr std::string_view kBannerCrudeCopy =
    "This is a crude representation of the graphics display presented to the user.";
inline constexpr std::string_view kBannerNeedsRip =
    "This game has impressive graphic capabilities that require a RIP terminal.";
// The fixed line at column 41 of row 25.
inline constexpr std::string_view kBannerFixedLine = "Kestrune BBS door - sysop console";

// Prepares both screens for a game: the RIP backdrop for a RIP caller, the
// local screen cleared with its top line, and the banner row.
void ShowLocalBanner();

// The local mouse is used when `enable`, a driver is there and the call is
// local; the hot-region list exists and is empty afterwards.
void SetPresentation(bool enable);
// Gives the list SetPresentation made back (the program's end).
void FreeLocalHotRegions();

// Unit start: both stacks empty (snapshots freed again at exit).
void LocalConsoleStart();

}  // namespace door
