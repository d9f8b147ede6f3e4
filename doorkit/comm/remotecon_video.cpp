// The remote console's video side: each video BIOS call the program makes
// reaches the caller as the ANSI sequences that do the same on its screen.
#include <algorithm>
#include <string_view>

#include "doorkit/comm/comport.h"
#include "doorkit/comm/remotecon.h"
#include "doorkit/comm/remotecon_state.h"
#include "pc/machine/machine.h"

namespace door {

using namespace remotecon;

namespace {

// The caller's screen: rows 0-23 mirror the game's rows; row 24 (the
// banner) stays local.
constexpr uint8_t kLastRow = 23;
constexpr uint8_t kLastCol = 79;
// Nested video calls deeper than this pass straight to the previous
// service (a BIOS nests two levels at most).
constexpr uint16_t kMaxDepth = 8;

// Foreground and background codes by PC colour index (blue-green-red
// becomes ANSI's red-green-blue).
constexpr uint8_t kForeground[8] = {30, 34, 32, 36, 31, 35, 33, 37};
constexpr uint8_t kBackground[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// ---- output to the caller ----

void Send(uint8_t ch) { ComWriteChar(ch); }

void Send(std::string_view s) {
  for (char c : s) Send(uint8_t(c));
}

void SendNumber(int n) {
  char digits[8];
  int len = 0;
  unsigned v = unsigned(n < 0 ? 0 : n);
  do {
    digits[len++] = char('0' + v % 10);
    v /= 10;
  } while (v && len < 8);
  while (len > 0) Send(uint8_t(digits[--len]));
}

// ESC "[" row+1 ";" col+1 "H"
void SendCursorTo(CursorPos p) {
  Send("\x1b[");
  SendNumber(p.row + 1);
  Send(';');
  SendNumber(p.col + 1);
  Send('H');
}

void SendCursorLeft() { Send("\x1b[D"); }

void SendRegion(uint8_t top, uint8_t bottom) {
  Send("\x1b[");
  SendNumber(top + 1);
  Send(';');
  SendNumber(bottom + 1);
  Send('r');
}

void SendColour(uint8_t a) {
  if (a == g.lastAttr) return;
  bool any = false;
  Send("\x1b[");
  auto add = [&](int v) {
    if (any) Send(';');
    SendNumber(v);
    any = true;
  };
  const bool bold = a & 0x08, blink = a & 0x80;
  // Before the first colour the caller's terminal is in an unknown state:
  // the first sequence starts from a reset.
  const bool unknown = g.lastAttr == kNone;
  if (unknown || bold != g.lastBold || blink != g.lastBlink) {
    if (unknown || (g.lastBold && !bold) || (g.lastBlink && !blink)) {
      add(0);
      g.lastFg = 7;
      g.lastBg = 0;
    }
    if (bold) add(1);
    if (blink) add(5);
  }
  const uint8_t fg = a & 7, bg = (a >> 4) & 7;
  if (fg != g.lastFg) add(kForeground[fg]);
  if (bg != g.lastBg) add(kBackground[bg]);
  if (!any) Send('0');
  Send('m');
  g.lastAttr = a;
  g.lastFg = fg;
  g.lastBg = bg;
  g.lastBold = bold;
  g.lastBlink = blink;
}

// What the caller's screen cannot show safely becomes ".".
uint8_t Displayable(uint8_t ch) {
  switch (ch) {
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0C:
    case 0x0D:
    case 0x1B:
    case 0x1D:
      return '.';
    default:
      return ch;
  }
}

}  // namespace

// ---- the local cursor (through the previous service) ----

CursorPos remotecon::LocalCursor() {
  pc::Regs q;
  q.ax = 0x0300;
  q.bx = 0;  // page 0
  pc::Intr(kVideoSpare, q);
  return CursorPos{q.dh(), q.dl()};
}

namespace {

void SaveRemoteCursor() { g.saved = LocalCursor(); }

void RestoreRemoteCursor() {
  SendCursorTo(g.saved);
  g.ahead = false;
  g.displaced = false;
}

// Brings the caller's cursor onto the local one before output that is
// placed by the caller's cursor.
void AlignRemoteCursor() {
  if (g.displaced) {
    SendCursorTo(LocalCursor());
    g.displaced = false;
    g.ahead = false;
  } else if (g.ahead) {
    SendCursorLeft();
    g.ahead = false;
  }
}

}  // namespace

// The caller's cursor as the translator believes it to be.
CursorPos remotecon::RemoteCursor() {
  if (g.displaced) return g.remote;
  CursorPos p = LocalCursor();
  if (g.ahead) ++p.col;
  return p;
}

namespace {

// A line feed reaches the caller as a line feed (at the bottom it must
// scroll), but what happens to its column is the caller's terminal's or a
// BBS's business (ENiGMA½ turns every LF into CR LF): where the cursor
// stays off column 0, it is placed again.
void FlushLineFeeds() {
  if (g.pendingLf <= 0) {
    g.pendingLf = 0;
    return;
  }
  for (int16_t i = 0; i < g.pendingLf; ++i) Send(0x0A);
  g.pendingLf = 0;
  const CursorPos cur = LocalCursor();
  if (cur.col != 0 && cur.row <= kLastRow) SendCursorTo(cur);
}

void CountLineFeed() {
  ++g.pendingLf;
  g.markerRow = kNone;
  g.noLfSeen = false;
}

// How many of n cells written from `at` may be sent: the caller's
// bottom-right cell is never written (its screen would scroll), nor
// anything past it.
uint16_t SendableCells(CursorPos at, uint16_t n) {
  if (at.row <= kLastRow) {
    int pos = at.row * 80 + at.col;
    int room = (kLastRow + 1) * 80 - 1 - pos;
    return uint16_t(std::clamp<int>(room, 0, n));
  }
  return (at.col + n == 80 && n > 0) ? uint16_t(n - 1) : n;
}

// ---- the video translator, function by function ----

void WriteCells(const pc::Regs& r) {
  AlignRemoteCursor();
  const uint8_t attr = r.ah() == 0x0A ? 0x07 : r.bl();
  SendColour(attr);
  const CursorPos cur = LocalCursor();
  const bool save = r.cx != 1 || (cur.col == kLastCol && cur.row < kLastRow);
  if (save) g.saved = cur;
  const uint16_t n = SendableCells(cur, r.cx);
  const uint8_t ch = Displayable(r.al());
  for (uint16_t i = 0; i < n; ++i) Send(ch);
  if (n > 0) g.ahead = true;
  if (save) RestoreRemoteCursor();
}

void Teletype(uint8_t ch) {
  AlignRemoteCursor();
  if (ch == 0x0A)
    CountLineFeed();
  else
    Send(ch);
}

void WriteString(const pc::Regs& r) {
  const uint8_t mode = r.al();
  if (mode > 3 || (!r.buf && r.cx != 0)) return;
  const bool withAttrs = mode & 2;
  const bool cursorMoves = mode & 1;
  const auto* data = static_cast<const uint8_t*>(r.buf);
  AlignRemoteCursor();
  const CursorPos cur = LocalCursor();
  const CursorPos at{r.dh(), r.dl()};
  const bool save = !cursorMoves;
  if (save) g.saved = cur;
  // The string goes where the registers put it, not where the cursor is.
  if (at != cur) SendCursorTo(at);
  const uint16_t n = SendableCells(at, r.cx);
  if (!withAttrs) SendColour(r.bl());
  for (uint16_t i = 0; i < n; ++i) {
    uint8_t ch = withAttrs ? data[2 * i] : data[i];
    if (withAttrs) SendColour(data[2 * i + 1]);
    switch (ch) {
      case 0x0A:
        CountLineFeed();
        break;
      // What the BIOS acts on goes as it is.
      case 0x07:
      case 0x08:
      case 0x0D:
        Send(ch);
        break;
      default:
        Send(Displayable(ch));
        break;
    }
  }
  // With the cursor moving, the BIOS cursor ends where the caller's does.
  if (n > 0 && !cursorMoves) g.ahead = true;
  if (save) RestoreRemoteCursor();
}

void SetCursor(uint8_t R, uint8_t C) {
  const CursorPos rc = RemoteCursor();
  g.ahead = false;
  g.displaced = false;
  const int r = rc.row, c = rc.col;
  if (R == g.markerRow && C == 0) {
    Send(0x0A);
    g.markerRow = kNone;
    return;
  }
  if (R == r && C == c) {
  } else if (C == 0 && R == r + 1) {
    Send("\r\n");
  } else if (R == r + 1 && C == c) {
    // Down one row in the same column: not a bare LF, which a BBS may turn
    // into CR LF.
    Send("\x1b[B");
  } else if (C == 0 && R == r) {
    Send(0x0D);
    if (R > 24) Send(0x0A);
  } else if (R == r - 1 && C == c) {
    Send("\x1b[A");
  } else if (C == c - 1 && R == r) {
    SendCursorLeft();
  } else {
    SendCursorTo(CursorPos{R, C});
  }
  g.markerRow = (C == 0 && R == 24 && g.noLfSeen) ? 24 : kNone;
}

// 06h and 07h with AL = 0: the window CH,CL to DH,DL becomes blank.
void ClearWindow(const pc::Regs& r) {
  const uint8_t top = r.ch(), left = r.cl(), bottom = r.dh(), right = r.dl();
  if (top > kLastRow || top > bottom || left > right) return;
  // The caller's terminal blanks in its current background: make that the
  // fill's background (attribute 7 for a black fill), and put the colour
  // back afterwards.
  const uint8_t old = g.lastAttr;
  const uint8_t fill = uint8_t((r.bh() & 0x70) | 0x07);
  const bool recolour = old == kNone || (old & 0xF0) != (fill & 0xF0);
  if (recolour) SendColour(fill);
  if (top == 0 && left == 0 && bottom >= kLastRow && right >= kLastCol) {
    Send("\x1b[2J");
  } else {
    SaveRemoteCursor();
    for (uint8_t row = top; row <= std::min(bottom, kLastRow); ++row) {
      SendCursorTo(CursorPos{row, left});
      if (right >= kLastCol) {
        Send("\x1b[K");
      } else {
        for (int col = left; col <= right; ++col) Send(' ');
      }
    }
    RestoreRemoteCursor();
  }
  if (recolour && old != kNone) SendColour(old);
}

void ScrollUp(const pc::Regs& r) {
  const uint8_t n = r.al(), top = r.ch(), bottom = r.dh();
  if (top > kLastRow) return;
  if (g.displaced) AlignRemoteCursor();
  SaveRemoteCursor();
  const bool region = top > 0 || bottom < kLastRow;
  if (region) SendRegion(top, std::min(bottom, kLastRow));
  // Setting a region homes the caller's cursor, so it is placed again then.
  if (g.saved.row < kLastRow || bottom < kLastRow || region) SendCursorTo(CursorPos{std::min(bottom, kLastRow), 0});
  for (uint8_t i = 0; i < n; ++i) {
    Send(0x0A);
    --g.pendingLf;
  }
  if (region) SendRegion(0, kLastRow);
  // Off column 0 the line feeds may have moved the caller's cursor to it.
  if (g.saved.row < kLastRow || region || g.saved.col != 0) RestoreRemoteCursor();
  g.markerRow = kNone;
  g.noLfSeen = false;
}

void ScrollDown(const pc::Regs& r) {
  const uint8_t n = r.al(), top = r.ch(), bottom = r.dh();
  if (top > kLastRow) return;
  SaveRemoteCursor();
  const bool region = top > 0 || bottom < kLastRow;
  if (region) SendRegion(top, std::min(bottom, kLastRow));
  SendCursorTo(CursorPos{top, 0});
  for (uint8_t i = 0; i < n; ++i) Send("\x1b[L");
  if (region) SendRegion(0, kLastRow);
  RestoreRemoteCursor();
  g.markerRow = kNone;
}

void Translate(const pc::Regs& r) {
  switch (r.ah()) {
    case 0x02:
      SetCursor(r.dh(), r.dl());
      break;
    case 0x06:
      if (r.al() == 0)
        ClearWindow(r);
      else
        ScrollUp(r);
      break;
    case 0x07:
      if (r.al() == 0)
        ClearWindow(r);
      else
        ScrollDown(r);
      break;
    case 0x09:
    case 0x0A:
      WriteCells(r);
      break;
    case 0x0E:
      Teletype(r.al());
      break;
    case 0x13:
      WriteString(r);
      break;
    default:
      break;
  }
}

}  // namespace

void RemoteVideoHook(pc::Regs& r) {
  pc::EnableInterrupts();
  if (g.depth >= kMaxDepth) {
    pc::Intr(kVideoSpare, r);
    return;
  }
  ++g.depth;
  ++g.busy;
  const uint8_t fn = r.ah();
  Translate(r);
  pc::Intr(kVideoSpare, r);
  if (fn == 0x0F) r.set_al(3);
  if (g.busy == 1) FlushLineFeeds();
  --g.busy;
  --g.depth;
}

}  // namespace door
