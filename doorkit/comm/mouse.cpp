/*
 * Turns polls of the int 33h driver into clicks on text cells and looks those clicks up in lists
 * of hot regions. MouseStart comes first; after that MousePoll samples the buttons and keeps one
 * pending click in the shared state g, and TakeMouseClick hands it over. Regions lie in lists the
 * caller passes in, and lookups run from the newest entry back, so a later region covers an
 * earlier one where they overlap.
 */
#include "doorkit/comm/mouse.h"

#include <algorithm>
#include <utility>

#include "doorkit/comm/multitasker.h"
#include "doorkit/startup/profile.h"
#include "pc/machine/machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace door {

namespace {

MouseState g;

// The mouse driver on int 33h.
pc::Regs MouseCall(uint16_t function) {
  pc::Regs r;
  r.ax = function;
  pc::Intr(0x33, r);
  return r;
}

constexpr uint16_t kLeftButton = 1, kRightButton = 2;
constexpr uint16_t kFirstRepeatTicks = 12, kNextRepeatTicks = 1;

// Driver coordinates are pixels of a 640x200 screen: 8 to a text cell.
MouseClick ClickAt(const pc::Regs& r) {
  MouseClick c;
  // Integer division drops the pixels within a cell: x 639 gives 79 + 1 = column 80, and y 199
  // gives 24 + 1 = row 25. With both buttons down the right one wins.
  c.row = uint16_t(r.dx / 8 + 1);
  c.column = uint16_t(r.cx / 8 + 1);
  c.button = (r.bx & kRightButton) ? 2 : 1;
  return c;
}

// The text cursor inside the current text window, and the window's origin
// on the screen, all 1-based, from the console unit.
struct TextCursor {
  uint16_t row, column;
  uint16_t windowTop, windowLeft;
};

TextCursor ReadTextCursor() {
  uint16_t origin = pc::rt::WindMin();  // 0-based: row high byte, column low byte
  return TextCursor{uint16_t(pc::rt::WhereY()), uint16_t(pc::rt::WhereX()), uint16_t((origin >> 8) + 1),
                    uint16_t((origin & 0xFF) + 1)};
}

// The corner a hot region takes from the cursor: on the screen, or (the
// installer's form) inside the text window.
std::pair<uint16_t, uint16_t> CursorCorner() {
  TextCursor t = ReadTextCursor();
  if (Profile().hotRegionsWindowRelative) return {t.row, t.column};
  // Both terms are 1-based, so one is taken off: WindMin 0509h gives window row 6, column 10, and
  // a cursor at 1,1 in that window yields 6,10.
  return {uint16_t(t.row + t.windowTop - 1), uint16_t(t.column + t.windowLeft - 1)};
}

bool Contains(const HotRegion& h, const MouseClick& c) {
  return c.row >= h.topRow && c.row <= h.bottomRow && c.column >= h.leftColumn && c.column <= h.rightColumn;
}

// The last-added region matching `pred`, or nullptr.
template <class Pred>
const HotRegion* LastWhere(const HotRegionList& list, Pred pred) {
  for (size_t i = std::min<size_t>(list.count, kMaxHotRegions); i-- > 0;) {
    if (pred(list.regions[i])) return &list.regions[i];
  }
  return nullptr;
}

// Does no bounds check of its own; both callers test for a full list first. Texts over the limit
// are cut, not refused.
void Append(HotRegionList& list, uint16_t code, std::string_view keyText, std::string_view label, uint16_t top,
            uint16_t left, uint16_t bottom, uint16_t right) {
  HotRegion& h = list.regions[list.count++];
  h.code = code;
  h.keyText = std::string(keyText.substr(0, kHotKeyMax));
  h.label = std::string(label.substr(0, kHotLabelMax));
  h.topRow = top;
  h.leftColumn = left;
  h.bottomRow = bottom;
  h.rightColumn = right;
}

}  // namespace

const MouseState& Mouse() { return g; }

void MouseStart() {
  // Cleared before MouseInit, which sets only the presence and the start position.
  g = MouseState{};
  g.lastAccepted = BiosTickCount();
  MouseInit();
  if (pc::rt::ProgramRunning()) pc::rt::AddExitProc([] { MouseInit(); });
}

void MouseInit() {
  g.present = MouseCall(0x0000).ax != 0;
  if (g.present) {
    pc::Regs r = MouseCall(0x0003);
    g.startX = r.cx;
    g.startY = r.dx;
  }
}

bool MousePoll() {
  if (!g.present) return g.clickPending;
  uint32_t now = BiosTickCount();
  pc::Regs r = MouseCall(0x0003);
  bool down = (r.bx & (kLeftButton | kRightButton)) != 0;

  if (g.pointerHeldBack && (r.cx != g.startX || r.dx != g.startY)) {
    g.pointerHeldBack = false;
    // The driver heard nothing of the shows made while the pointer was held back, so one call goes
    // out here for each show still outstanding. With a count of 0 the pointer stays hidden.
    for (int i = 0; i < g.showCount; ++i) MouseCall(0x0001);
  }

  if (!down) {
    // Released: the next press clicks at once.
    g.clickPending = false;
    g.repeatInterval = 0;
    g.repeatCount = 0;
  } else if (TicksBetween(g.lastAccepted, now) >= g.repeatInterval) {
    // With steady polling, a press at tick 100 clicks at once, the first repeat comes at 112 and
    // later ones at 113, 114 and so on.
    g.repeatInterval = g.repeatCount == 0 ? kFirstRepeatTicks : kNextRepeatTicks;
    ++g.repeatCount;
    g.lastAccepted = now;
    g.click = ClickAt(r);
    g.clickPending = true;
  }
  // A held button inside its repeat interval adds no click; one not yet
  // taken stays pending.
  return g.clickPending;
}

// Leaves the repeat fields alone, so a button still held does not click again until its interval
// is over. Take a click before polling again, because a poll that finds the buttons released drops
// it.
void TakeMouseClick(MouseClick& click) {
  click = g.click;
  g.clickPending = false;
}

void MouseShow() {
  if (g.present && !g.pointerHeldBack) MouseCall(0x0001);
  ++g.showCount;
}

void MouseHide() {
  if (g.present && !g.pointerHeldBack) MouseCall(0x0002);
  // The count stops at 0, so a hide without a show before it does not cancel a later show in the
  // count.
  if (g.showCount > 0) --g.showCount;
}

void ReadMouseNow(MouseClick& click) {
  if (g.present) click = ClickAt(MouseCall(0x0003));
}

// ---- hot regions ----

void ClearHotRegions(HotRegionList& list) { list.count = 0; }

void BeginHotRegion(HotRegionList& list, uint16_t code, std::string_view keyText, std::string_view label) {
  if (list.count >= kMaxHotRegions) return;
  auto [row, column] = CursorCorner();
  Append(list, code, keyText, label, row, column, row, column);
}

void EndHotRegion(HotRegionList& list) {
  if (list.count == 0) return;
  HotRegion& h = list.regions[std::min<size_t>(list.count, kMaxHotRegions) - 1];
  auto [row, column] = CursorCorner();
  h.bottomRow = row;
  h.rightColumn = column;
  // Rows and columns are swapped independently: a region begun at 10,40 and ended at 8,50 becomes
  // rows 8-10, columns 40-50.
  if (h.bottomRow < h.topRow) std::swap(h.bottomRow, h.topRow);
  if (h.rightColumn < h.leftColumn) std::swap(h.rightColumn, h.leftColumn);
}

uint16_t HotRegionAt(const HotRegionList& list, const MouseClick& click) {
  const HotRegion* h = LastWhere(list, [&](const HotRegion& r) { return Contains(r, click); });
  // A region whose code is 0 cannot be told from a miss here.
  return h ? h->code : 0;
}

std::string HotRegionKey(const HotRegionList& list, uint16_t code) {
  const HotRegion* h = LastWhere(list, [&](const HotRegion& r) { return r.code == code; });
  return h ? h->keyText : std::string();
}

bool HasHotRegion(const HotRegionList& list, uint16_t code) {
  return LastWhere(list, [&](const HotRegion& r) { return r.code == code; }) != nullptr;
}

void AddHotRegionRect(HotRegionList& list, uint16_t code, uint16_t topRow, uint16_t leftColumn, uint16_t bottomRow,
                      uint16_t rightColumn, std::string_view keyText, std::string_view label) {
  if (list.count >= kMaxHotRegions) return;
  Append(list, code, keyText, label, topRow, leftColumn, bottomRow, rightColumn);
}

void RemoveHotRegions(HotRegionList& list, uint16_t code) {
  size_t kept = 0;
  for (size_t i = 0; i < std::min<size_t>(list.count, kMaxHotRegions); ++i) {
    if (list.regions[i].code != code) {
      // Survivors slide down over the gaps: codes 3, 7, 3, 9 without 3 become 7, 9 with a count of
      // 2. The test avoids moving an entry onto itself.
      if (kept != i) list.regions[kept] = std::move(list.regions[i]);
      ++kept;
    }
  }
  list.count = uint16_t(kept);
}

std::string HotRegionKeyAt(const HotRegionList& list, const MouseClick& click) {
  const HotRegion* h = LastWhere(list, [&](const HotRegion& r) { return Contains(r, click); });
  return h ? h->keyText : std::string();
}

void AddScreenRegion(HotRegionList* list, std::string_view keyText) {
  HotRegionList scratch;
  AddHotRegionRect(list ? *list : scratch, 1, 1, 1, 24, 80, keyText, "");
}

bool ClickOnScreen(const MouseClick& click) {
  return click.column >= 1 && click.column <= 80 && click.row >= 1 && click.row <= 25;
}

}  // namespace door
