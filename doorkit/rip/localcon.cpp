/*
 * Draws boxed windows, frames and the banner row on the text console, and puts back what they
 * covered from snapshots of cells kept on two stacks. A window pushes one snapshot when it opens
 * and pops the top one when it is undone, so windows have to be undone in the reverse order of
 * opening. A redraw for a text caller pushes a picture before and one after, and the closing call
 * pops both to send their difference. Public calls take 1-based positions in the current text
 * window; the helpers work on 0-based screen positions.
 */
#include "doorkit/rip/localcon.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "doorkit/comm/mouse.h"
#include "doorkit/comm/remotecon.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/profile.h"
#include "pc/bios/bios.h"
#include "pc/bios/video.h"
#include "pc/machine/machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace door {

namespace {

namespace bios = pc::bios;
namespace rt = pc::rt;

constexpr uint8_t kShadowAttr = 0x08;

// The four tables share the order of BoxGlyph, which indexes them directly: a new glyph needs its
// place in the enum and in each table.
constexpr uint8_t kSingle[11] = {218, 191, 192, 217, 179, 196, 195, 180, 194, 193, 197};
constexpr uint8_t kDouble[11] = {201, 187, 200, 188, 186, 205, 204, 185, 203, 202, 206};
constexpr uint8_t kDoubleHorizontal[11] = {213, 184, 212, 190, 179, 205, 198, 181, 209, 207, 216};
constexpr uint8_t kDoubleVertical[11] = {214, 183, 211, 189, 186, 196, 199, 182, 210, 208, 215};

struct Pos {
  int row = 0, col = 0;  // 0-based on the screen
};

// Cells lie row by row, left to right, and both readers walk them in that order. The cursor may
// stand outside the rectangle, so the cell under it is kept separately. The default bottom and
// right of -1 make a fresh snapshot empty.
struct Snapshot {
  int top = 0, left = 0, bottom = -1, right = -1;  // 0-based, inclusive, on the screen
  Pos cursor;
  bios::Cell underCursor;
  std::vector<bios::Cell> cells;
  bool Empty() const { return bottom < top || right < left; }
  int Width() const { return right - left + 1; }
};

// The stacks own their snapshots through untyped pointers: whatever is pushed must come from
// TakeSnapshot, because popping casts to Snapshot and deletes.
PtrList g_windowStack;
PtrList g_mirrorStack;
// The local hot-region list, made by SetPresentation.
std::unique_ptr<HotRegionList> g_hotRegions;

bool OnScreen(int row, int col) { return row >= 0 && row < bios::kRows && col >= 0 && col < bios::kColumns; }

// ---- the video service itself (not through the vector): reads only ----

pc::Regs Direct(uint16_t ax, uint16_t dx = 0) {
  pc::Regs r;
  r.ax = ax;
  r.dx = dx;
  bios::TheBios().video().Handle(r);
  return r;
}

Pos DirectCursor() {
  pc::Regs r = Direct(0x0300);
  return Pos{r.dh(), r.dl()};
}

// Row goes in the high byte and column in the low one: row 2, column 5 gives 0x0205.
void DirectSetCursor(Pos p) { Direct(0x0200, uint16_t((p.row << 8) | p.col)); }

// The service reads the cell at the cursor, so the cursor is moved there first and stays there. A
// caller that needs the old position saves it beforehand, as TakeSnapshot does.
bios::Cell DirectCell(Pos p) {
  DirectSetCursor(p);
  pc::Regs r = Direct(0x0800);
  return bios::Cell{r.al(), r.ah()};
}

// ---- writes through interrupt 10h (a mirror sees them) ----

void PutCell(int row, int col, bios::Cell c) {
  // The check comes before the casts: row -1 would otherwise turn into 255. Windows may therefore
  // hang over the screen's edge.
  if (OnScreen(row, col)) bios::WriteCellAt(uint8_t(row), uint8_t(col), c);
}

// `count` copies of a character along a row, clipped to the screen.
void PutRun(int row, int col, uint8_t ch, uint8_t attr, int count) {
  if (row < 0 || row >= bios::kRows) return;
  // Column -2 with a count of 5 gives first 0 and last 2, so three cells are written. A count of
  // zero or less ends with last below first and writes nothing.
  int first = std::max(col, 0), last = std::min(col + count - 1, bios::kColumns - 1);
  if (last < first) return;
  bios::SetCursor(uint8_t(row), uint8_t(first));
  bios::WriteCharAttr(ch, attr, uint16_t(last - first + 1));
}

void PutText(int row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) PutCell(row, col + int(i), bios::Cell{uint8_t(text[i]), attr});
}

void ClearBlock(int top, int left, int bottom, int right, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, bios::kRows - 1);
  right = std::min(right, bios::kColumns - 1);
  if (bottom < top || right < left) return;
  // Scrolling by zero lines blanks the whole rectangle in the given attribute.
  bios::ScrollUp(0, attr, uint8_t(top), uint8_t(left), uint8_t(bottom), uint8_t(right));
}

// The frame glyphs of a box on the screen (0-based corners).
void DrawFrame(const BoxChars& b, int top, int left, int bottom, int right, uint8_t attr) {
  const int inner = right - left - 1;
  PutCell(top, left, {b.Glyph(kTopLeft), attr});
  PutRun(top, left + 1, b.Glyph(kHorizontal), attr, inner);
  PutCell(top, right, {b.Glyph(kTopRight), attr});
  for (int row = top + 1; row < bottom; ++row) {
    PutCell(row, left, {b.Glyph(kVertical), attr});
    PutCell(row, right, {b.Glyph(kVertical), attr});
  }
  PutCell(bottom, left, {b.Glyph(kBottomLeft), attr});
  PutRun(bottom, left + 1, b.Glyph(kHorizontal), attr, inner);
  PutCell(bottom, right, {b.Glyph(kBottomRight), attr});
}

// The foreground keeps its four colour bits and bit 7 (blink); the background has three bits.
// Foreground 14 on background 1 gives 0x1E.
uint8_t Attr(uint8_t fg, uint8_t bg) { return uint8_t((fg & 0x8F) | ((bg & 0x07) << 4)); }

// The text window's top-left corner on the screen.
Pos WindowOrigin() {
  // The high byte is the row and the low byte the column, both 0-based, so a 1-based x in the
  // window lies at screen column origin.col + x - 1.
  uint16_t min = rt::WindMin();
  return Pos{min >> 8, min & 0xFF};
}

// ---- snapshots ----

Snapshot* TakeSnapshot(int top, int left, int bottom, int right) {
  auto* s = new Snapshot;
  s->top = std::max(top, 0);
  s->left = std::max(left, 0);
  s->bottom = std::min(bottom, bios::kRows - 1);
  s->right = std::min(right, bios::kColumns - 1);
  // Read before any cell, since each cell read moves the cursor.
  s->cursor = DirectCursor();
  s->underCursor = DirectCell(s->cursor);
  // A rectangle wholly off the screen still yields a snapshot, only without cells, so pushes and
  // pops stay paired.
  if (!s->Empty()) {
    s->cells.reserve(size_t(s->Width()) * size_t(s->bottom - s->top + 1));
    for (int row = s->top; row <= s->bottom; ++row)
      for (int col = s->left; col <= s->right; ++col) s->cells.push_back(DirectCell(Pos{row, col}));
  }
  // Put back by the direct route, so a mirror never learns that the cursor wandered over the
  // region.
  DirectSetCursor(s->cursor);
  return s;
}

void SaveScreenRegion(int top, int left, int bottom, int right, PtrList& stack) {
  stack.Push(TakeSnapshot(top, left, bottom, right));
}

void PutCursorBack(Pos p) {
  // The limits only protect the casts to a byte. A cursor parked below the visible rows, say at
  // row 25, is still put back there.
  if (p.row >= 0 && p.row < 256 && p.col >= 0 && p.col < 256) bios::SetCursor(uint8_t(p.row), uint8_t(p.col));
}

// The mirror of a text caller off or on again (each call flips it).
void FlipMirror() {
  // Both flips of a pair must see the same underHost, or the second would swap the other set of
  // hooks.
  if (CallInfo().underHost)
    SwapHostVideoHooks();
  else
    SwapRemoteConsoleVectors();
}

bool TextCaller() { return CallInfo().remote && !CallInfo().ripActive; }

void FreeStack(PtrList& stack) {
  while (!stack.IsEmpty()) delete static_cast<Snapshot*>(stack.Pop());
}

}  // namespace

// ---- BoxChars ----

void BoxChars::Init(bool vDoubleLines, bool hDoubleLines) {
  vDouble = vDoubleLines;
  hDouble = hDoubleLines;
  if (vDouble && hDouble)
    glyphs = kDouble;
  else if (hDouble)
    glyphs = kDoubleHorizontal;
  else if (vDouble)
    glyphs = kDoubleVertical;
  else
    glyphs = kSingle;
}

uint8_t BoxChars::Glyph(int index) const {
  if (!glyphs || index < 0 || index > kCross) return ' ';
  return glyphs[index];
}

// ---- LocalWindow ----

LocalWindow::~LocalWindow() {
  // Close has already cleared open_ through Undo when it deletes the window, so this acts only on
  // a window deleted while still open.
  if (open_) Undo();
}

void LocalWindow::Open(int x, int y, int width, int height, std::string_view titleText, uint8_t align, WindowColours c,
                       uint8_t hStyleIn, uint8_t vStyleIn, bool hide) {
  // Opening twice would overwrite the saved state and push a second snapshot that no Undo would
  // pop.
  if (open_) return;
  // 1. What to put back later.
  savedX = uint8_t(rt::WhereX());
  savedY = uint8_t(rt::WhereY());
  savedAttr = rt::TextAttr();
  savedWindowMin = rt::WindMin();
  savedWindowMax = rt::WindMax();
  title = std::string(titleText);
  titleAlign = align;
  colours = c;
  hStyle = hStyleIn;
  vStyle = vStyleIn;
  // Style 0 counts as double here as well. The frame is then not drawn, but Separator still takes
  // its vertical style from this set.
  frame.Init(vStyle != 1, hStyle != 1);
  hideCursor = hide;
  if (hideCursor) rt::CursorOff();

  // 2. Placement in the text window.
  const Pos origin = WindowOrigin();
  // These are last minus first, one less than the number of columns or rows, hence the +1 below.
  // In an 80-column window a box 40 wide gets l = (79 + 1 - 40) / 2 = 20 and covers columns 20 to
  // 59.
  const int winWidth = (savedWindowMax & 0xFF) - (savedWindowMin & 0xFF);
  const int winHeight = (savedWindowMax >> 8) - (savedWindowMin >> 8);
  int l = x == -1 ? (winWidth + 1 - width) / 2 : x;
  int t = y == -1 ? (winHeight + 1 - height) / 2 : y;
  // A box as tall as the window, or one row shorter, centres to 0, which would lie above the first
  // row.
  if (y == -1 && t == 0) t = 1;
  left = uint8_t(std::clamp(l, 0, 255));
  top = uint8_t(std::clamp(t, 0, 255));
  right = uint8_t(std::clamp(l + width - 1, 0, 255));
  bottom = uint8_t(std::clamp(t + height - 1, 0, 255));
  // On the screen, 0-based.
  const int sl = origin.col + left - 1, st = origin.row + top - 1;
  const int sr = origin.col + right - 1, sb = origin.row + bottom - 1;

  // 3. The area with room for the shadow.
  SaveScreenRegion(st, sl, sb + 1, sr + 2, g_windowStack);
  // Set only once the snapshot is on the stack, because Undo pops one whenever this is true.
  open_ = true;

  // 4. Shadow: characters kept, dark grey on black.
  auto shade = [](int row, int col) {
    if (!OnScreen(row, col)) return;
    bios::Cell cell = DirectCell(Pos{row, col});
    cell.attr = kShadowAttr;
    PutCell(row, col, cell);
  };
  // The shadow is two columns wide and one row high, shifted by as much. A frame on columns 10-29
  // and rows 5-9 shades columns 30-31 on rows 6-9, then columns 12-31 on row 10. The saved area
  // reaches exactly this far; a larger shadow needs a larger snapshot.
  for (int row = st + 1; row <= sb; ++row) {
    shade(row, sr + 1);
    shade(row, sr + 2);
  }
  for (int col = sl + 2; col <= sr + 2; ++col) shade(sb + 1, col);

  // 5. Frame area, inside, frame and title.
  const uint8_t frameAttr = Attr(colours.frameFg, colours.frameBg);
  const uint8_t insideAttr = Attr(colours.insideFg, colours.insideBg);
  ClearBlock(st, sl, sb, sr, frameAttr);
  ClearBlock(st + 1, sl + 1, sb - 1, sr - 1, insideAttr);
  // Two of the four columns go to the blanks around the title, the others leave a piece of frame
  // line at each side.
  const int maxTitle = std::max(InnerWidth() - 4, 0);
  if (int(title.size()) > maxTitle) title.resize(size_t(maxTitle));
  if (vStyle != 0) DrawFrame(frame, st, sl, sb, sr, frameAttr);
  if (!title.empty()) {
    const int len = int(title.size());
    // The position is that of the leading blank. For a frame 20 wide and a title of 4 characters,
    // left gives 3, centred (18 - 4) / 2 + 1 = 8, and right 20 - 2 - 6 + 1 = 13, so the right-hand
    // title ends at column 18.
    int col = 3;  // in the frame, 1-based
    if (titleAlign == 1) col = (InnerWidth() - len) / 2 + 1;
    if (titleAlign == 2) col = (right - left + 1) - 2 - (len + 2) + 1;
    PutText(st, sl + col - 1, " " + title + " ", frameAttr);
    if (vStyle == 0) ClearBlock(st, sl + col - 1 + len + 2, st, sr, frameAttr);
  }

  // 6. Writing goes inside.
  rt::Window(sl + 2, st + 2, sr, sb);
  rt::SetTextAttr(insideAttr);
}

void LocalWindow::Undo() {
  if (!open_) return;
  // Runs from destructors: a signal's end waits until the screen is back.
  rt::HaltHold hold;
  open_ = false;
  // The saved corners are 0-based and Window wants 1-based ones. The old window must be back
  // before GotoXY, as savedX and savedY are relative to it, and GotoXY follows RestoreRegion
  // because that moves the cursor too.
  rt::Window((savedWindowMin & 0xFF) + 1, (savedWindowMin >> 8) + 1, (savedWindowMax & 0xFF) + 1,
             (savedWindowMax >> 8) + 1);
  RestoreRegion(g_windowStack);
  rt::SetTextAttr(savedAttr);
  rt::GotoXY(savedX, savedY);
  if (hideCursor) rt::CursorOn();
}

void LocalWindow::Close() {
  Undo();
  // The window must have come from new, and the caller's pointer is dead after this.
  delete this;
}

void LocalWindow::Separator(int row, uint8_t hStyleIn) {
  if (!open_) return;
  BoxChars b;
  // The vertical style is the frame's own, so the tees join its side lines; only the horizontal
  // style is free.
  b.Init(frame.vDouble, hStyleIn != 1);
  // Taken from the saved window, since the window now in force is the inside of the box and the
  // corners are relative to the one before it.
  const Pos origin{(savedWindowMin >> 8), (savedWindowMin & 0xFF)};
  const int sr = origin.row + top - 1 + row, sl = origin.col + left - 1;
  const uint8_t frameAttr = Attr(colours.frameFg, colours.frameBg);
  PutCell(sr, sl, {b.Glyph(kLeftTee), frameAttr});
  PutRun(sr, sl + 1, b.Glyph(kHorizontal), frameAttr, InnerWidth());
  PutCell(sr, sl + InnerWidth() + 1, {b.Glyph(kRightTee), frameAttr});
  const int sc = origin.col + left - 1, st = origin.row + top - 1;
  // Column sc is the 0-based frame side: one more to step inside, one more to count from 1. A
  // window narrowed by the caller in the meantime is replaced by the full inside.
  rt::Window(sc + 2, st + 2, origin.col + right - 1, origin.row + bottom - 1);
  rt::SetTextAttr(Attr(colours.insideFg, colours.insideBg));
}

// ---- boxes and snapshots ----

void DrawLocalBox(bool vDouble, bool hDouble, int x1, int y1, int x2, int y2, uint8_t fill) {
  BoxChars b;
  b.Init(vDouble, hDouble);
  const Pos origin = WindowOrigin();
  const int left = origin.col + x1 - 1, top = origin.row + y1 - 1;
  const int right = origin.col + x2 - 1, bottom = origin.row + y2 - 1;
  // A box needs at least two columns and two rows; anything smaller draws nothing.
  if (right <= left || bottom <= top) return;
  const uint8_t attr = rt::TextAttr();
  // The glyph writes move the cursor, and the caller's next output should continue where it was.
  const Pos cursor = DirectCursor();
  DrawFrame(b, top, left, bottom, right, attr);
  for (int row = top + 1; row < bottom; ++row) PutRun(row, left + 1, fill, attr, right - left - 1);
  PutCursorBack(cursor);
}

void SaveRegion(int top, int left, int bottom, int right, PtrList& stack) {
  const Pos origin = WindowOrigin();
  SaveScreenRegion(origin.row + top - 1, origin.col + left - 1, origin.row + bottom - 1, origin.col + right - 1, stack);
}

void RestoreRegion(PtrList& stack) {
  auto* s = static_cast<Snapshot*>(stack.Pop());
  if (!s) return;
  size_t i = 0;
  for (int row = s->top; row <= s->bottom && !s->Empty(); ++row)
    for (int col = s->left; col <= s->right; ++col) PutCell(row, col, s->cells[i++]);
  PutCell(s->cursor.row, s->cursor.col, s->underCursor);
  PutCursorBack(s->cursor);
  delete s;
}

void ResendChanges(PtrList& stack) {
  auto* newest = static_cast<Snapshot*>(stack.Pop());
  auto* older = static_cast<Snapshot*>(stack.Pop());
  if (newest) {
    // Cells are compared by index, which means the same place only if both rectangles agree. With
    // no older snapshot, or one of another shape, every cell is written.
    const bool sameShape = older && older->top == newest->top && older->left == newest->left &&
                           older->bottom == newest->bottom && older->right == newest->right;
    // When nothing differs, not even a cursor move is sent.
    bool wrote = false;
    size_t i = 0;
    for (int row = newest->top; row <= newest->bottom && !newest->Empty(); ++row) {
      for (int col = newest->left; col <= newest->right; ++col, ++i) {
        if (sameShape && older->cells[i] == newest->cells[i]) continue;
        PutCell(row, col, newest->cells[i]);
        wrote = true;
      }
    }
    // The rewrites moved the cursor; the redraw had left it elsewhere.
    if (wrote) PutCursorBack(newest->cursor);
  }
  delete newest;
  delete older;
}

PtrList& LocalWindowStack() { return g_windowStack; }
PtrList& MirrorStack() { return g_mirrorStack; }

void BeginLocalDraw() {
  if (!TextCaller()) return;
  FlipMirror();
  // Rows 0 to 23 only: the banner row is not compared and so never sent.
  SaveScreenRegion(0, 0, 23, 79, g_mirrorStack);
}

void EndLocalDraw() {
  if (!TextCaller()) return;
  // Runs from destructors (LocalDrawScope): the caller's screen is brought
  // up to date before a signal's end.
  rt::HaltHold hold;
  // The after-picture is taken with the mirror still off; the flip must come before ResendChanges,
  // or the caller would miss the changes. If a redraw altered 3 of the 1920 cells, just those 3
  // are written again.
  SaveScreenRegion(0, 0, 23, 79, g_mirrorStack);
  FlipMirror();
  ResendChanges(g_mirrorStack);
}

// ---- the banner ----

void ShowLocalBanner() {
  const CallInfoRecord& ci = CallInfo();
  const bool puzzle = Profile().puzzleForm;
  if (ci.ripActive) {
    // Old mouse fields go first, then viewport and write mode are set anew, so the wipe does not
    // inherit the limits of an earlier screen.
    RipKillMouseFields();
    RipTextWindow(0, 0, 0, 0, 0, 0);
    RipViewport(0, 0, 639, 349);
    RipWriteMode(0);
    RipFillPattern(96, 148, 132, 100, 20, 148, 100, 7, 8);
    RipCurtainWipe(0, 334, 16);
  }

  // The top line, for the operator (and a text caller through the mirror).
  ToggleHostVideoHooks();
  // ClrScr clears only the window in force, so it is widened to all rows first.
  rt::Window(1, 1, bios::kColumns, bios::kRows);
  rt::ClrScr();
  if (!ci.remote)
    rt::Write(kBannerLocalMode);
  else if (ci.ripActive)
    rt::Write(kBannerCrudeCopy);
  else
    rt::Write(kBannerNeedsRip);
  ToggleHostVideoHooks();

  // The banner row stays local.
  const bool hostSwap = ci.underHost && ci.remote;
  // Both conditions are worked out once, so each swap before the row is matched by one after it.
  // They exclude each other through underHost, and puzzleForm rules out the console swap.
  const bool consoleSwap = !puzzle && !ci.underHost && !ci.ripActive;
  if (hostSwap) SwapHostVideoHooks();
  if (consoleSwap) SwapRemoteConsoleVectors();
  rt::Window(1, 1, bios::kColumns, bios::kRows);
  rt::TextColor(rt::Black);
  rt::TextBackground(rt::LightGray);
  rt::GotoXY(1, bios::kRows);
  // Clears in the background just set, which makes the row one grey bar.
  rt::ClrEol();
  rt::Write(" User: ");
  rt::Write(ci.userName);
  // The name starts at column 8, so 33 characters fit before this text is written over the rest.
  rt::GotoXY(41, bios::kRows);
  rt::Write(kBannerFixedLine);
  rt::TextColor(rt::White);
  rt::TextBackground(rt::Black);
  // Leaves the last row outside the window, so that scrolling game text cannot move the banner.
  rt::Window(1, 1, bios::kColumns, bios::kRows - 1);
  if (consoleSwap) SwapRemoteConsoleVectors();
  if (hostSwap) SwapHostVideoHooks();
}

void SetPresentation(bool enable) {
  SetLocalMouseEnabled(enable && Mouse().present && !CallInfo().remote);
  // A list that is already installed is kept and merely emptied; our own is made only when there
  // is none.
  if (!CurrentHotRegions()) {
    if (!g_hotRegions) g_hotRegions = std::make_unique<HotRegionList>();
    SetHotRegionList(g_hotRegions.get());
  }
  ClearHotRegions(*CurrentHotRegions());
}

void FreeLocalHotRegions() {
  // Uninstalled before it is freed, so no dangling pointer stays current, and only if it is ours:
  // another list is left in place.
  if (g_hotRegions && CurrentHotRegions() == g_hotRegions.get()) SetHotRegionList(nullptr);
  g_hotRegions.reset();
}

void LocalConsoleStart() {
  // Snapshots left by an earlier run are freed without being drawn.
  FreeStack(g_windowStack);
  FreeStack(g_mirrorStack);
  FreeLocalHotRegions();
  if (rt::ProgramRunning())
    rt::AddExitProc([] {
      // A window undone after this finds an empty stack, and RestoreRegion then leaves the screen
      // as it is.
      FreeStack(g_windowStack);
      FreeStack(g_mirrorStack);
      FreeLocalHotRegions();
    });
}

}  // namespace door
