#include "doorkit/comm/remotecon.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "doorkit/comm/callerkeys.h"
#include "doorkit/comm/comport.h"
#include "doorkit/comm/comservice.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/comm/terminal.h"
#include "pc/bios/keyboard.h"
#include "pc/machine/machine.h"
#include "pc/runtime/program.h"

namespace door {

namespace {

constexpr uint8_t kVideo = 0x10, kKeyboard = 0x16, kDos = 0x21;
constexpr uint8_t kNone = 0xFF;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kDelScan = 0x53;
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

struct CursorPos {
  uint8_t row = 0, col = 0;
  friend bool operator==(CursorPos, CursorPos) = default;
};

struct Handlers {
  pc::HandlerRef video, keyboard, dos;
};

struct ConsoleState {
  bool started = false;
  bool installed = false;
  pc::FarPtr blockAddr{};

  // Colour memory.
  uint8_t lastAttr = kNone;
  uint8_t lastFg = 7, lastBg = 0;
  bool lastBold = false, lastBlink = false;

  // Where the caller's cursor stands. Normally on the local cursor, or one
  // column right of it (`ahead`). After the console was off while the
  // local cursor moved, it stands at `remote` until the next output.
  bool ahead = false;
  bool displaced = false;
  CursorPos remote;
  // Noted when a swap takes the console off.
  bool suspended = false;
  CursorPos remoteAtSuspend;

  int16_t pendingLf = 0;
  uint8_t markerRow = kNone;
  bool noLfSeen = true;
  uint16_t depth = 0;
  uint8_t busy = 0;
  CursorPos saved;

  // A caller's key whose sequence a poll (function 01h) decoded, until it
  // is read.
  std::optional<pc::bios::Key> decoded;

  std::array<pc::FarPtr, 3> aside{};
  pc::FarPtr previousDos{};
  pc::FarPtr videoHook{}, keyboardHook{}, dosHook{};
  // The machine the console started on, and its handlers (owned by that
  // machine, so that they go with it).
  pc::Machine* machine = nullptr;
  Handlers* handlers = nullptr;
};

ConsoleState g;
// The block as other programs read it.
std::array<uint8_t, kBlockSize> g_block{};

struct Hooked {
  uint8_t vector;
  uint8_t spare;
};
constexpr Hooked kHooked[3] = {{kVideo, kVideoSpare}, {kKeyboard, kKeyboardSpare}, {kDos, kDosSpare}};

// ---- the saved-vector table ----

uint8_t* Slot(uint8_t n) { return g_block.data() + kBlockVectorTable + size_t(n & 0x7F) * 4; }

pc::FarPtr GetSlot(uint8_t n) {
  const uint8_t* p = Slot(n);
  return pc::FarPtr{uint16_t(p[2] | (p[3] << 8)), uint16_t(p[0] | (p[1] << 8))};
}

void SetSlot(uint8_t n, pc::FarPtr v) {
  uint8_t* p = Slot(n);
  p[0] = uint8_t(v.off);
  p[1] = uint8_t(v.off >> 8);
  p[2] = uint8_t(v.seg);
  p[3] = uint8_t(v.seg >> 8);
}

void ResetBlock() {
  g_block.fill(0);
  static constexpr char kName[] = "KRBBS";
  g_block[0] = 5;
  std::memcpy(g_block.data() + 1, kName, 5);
}

void ResetConsoleState() {
  ConsoleState fresh;
  fresh.blockAddr = g.blockAddr;
  fresh.started = g.started;
  fresh.machine = g.machine;
  g = fresh;
}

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
    case 0x08: case 0x09: case 0x0A: case 0x0C: case 0x0D: case 0x1B: case 0x1D: return '.';
    default: return ch;
  }
}

// ---- the local cursor (through the previous service) ----

CursorPos LocalCursor() {
  pc::Regs q;
  q.ax = 0x0300;
  q.bx = 0;  // page 0
  pc::Intr(kVideoSpare, q);
  return CursorPos{q.dh(), q.dl()};
}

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

// The caller's cursor as the translator believes it to be.
CursorPos RemoteCursor() {
  if (g.displaced) return g.remote;
  CursorPos p = LocalCursor();
  if (g.ahead) ++p.col;
  return p;
}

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
      case 0x0A: CountLineFeed(); break;
      // What the BIOS acts on goes as it is.
      case 0x07: case 0x08: case 0x0D: Send(ch); break;
      default: Send(Displayable(ch)); break;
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
  if (g.saved.row < kLastRow || bottom < kLastRow || region)
    SendCursorTo(CursorPos{std::min(bottom, kLastRow), 0});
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
    case 0x02: SetCursor(r.dh(), r.dl()); break;
    case 0x06:
      if (r.al() == 0) ClearWindow(r); else ScrollUp(r);
      break;
    case 0x07:
      if (r.al() == 0) ClearWindow(r); else ScrollDown(r);
      break;
    case 0x09:
    case 0x0A: WriteCells(r); break;
    case 0x0E: Teletype(r.al()); break;
    case 0x13: WriteString(r); break;
    default: break;
  }
}

// ---- the keyboard merger ----

uint8_t ScanOf(uint8_t ch) { return pc::bios::ScanCodeOfChar(ch & 0x7F); }

// The caller can neither break the program (Ctrl-C) nor toggle printing
// (Ctrl-P).
uint8_t Tame(uint8_t ch) {
  if (ch == 0x03) return 0x0B;
  if (ch == 0x10) return 0x20;
  return ch;
}

// A caller byte as a key: DEL is the Del key.
pc::bios::Key KeyOfByte(uint8_t c) {
  if (c == 0x7F) return pc::bios::Key{0, kDelScan};
  return pc::bios::Key{c, ScanOf(c)};
}

void SetKey(pc::Regs& r, pc::bios::Key k) { r.ax = k.word(); }

bool AcceptedAfterZero(uint8_t b) {
  return (b >= 0x3B && b <= 0x40) || (b >= 0x47 && b <= 0x53) || b == 0x73 || b == 0x74 || b == 0x76 ||
         b == 0x84;
}

bool LocalKeyWaiting() {
  pc::Regs q;
  q.ax = 0x0100;
  pc::Intr(kKeyboardSpare, q);
  return !q.zero();
}

// The caller's next key once a byte is waiting: an escape sequence decoded
// by the door's one decoder for caller keys (nothing for a control sequence
// of no key), any other byte as the keyboard gives it.
std::optional<pc::bios::Key> CallerKey() {
  const uint8_t c = Tame(TakeCallerByte());
  if (c == kEsc) return ReadEscapeSequence();
  pc::bios::Key key = KeyOfByte(c);
  if (key.ascii == 0 && WaitForCallerByte(4)) {
    // An extended key sent as 0 and its scan code; anything else after
    // the 0 is dropped.
    const uint8_t b = TakeCallerByte();
    if (AcceptedAfterZero(b)) key.scan = b;
  }
  return key;
}

pc::bios::Key ReadMergedKey() {
  for (;;) {
    if (g.decoded) {
      const pc::bios::Key k = *g.decoded;
      g.decoded.reset();
      return k;
    }
    // Bytes already read ahead come first; then a local key before the line.
    if (!CallerBytesReadAhead()) {
      for (;;) {
        if (LocalKeyWaiting()) {
          pc::Regs k;
          k.ax = 0x0000;
          pc::Intr(kKeyboardSpare, k);
          return pc::bios::Key{k.al(), k.ah()};
        }
        if (CallerByteWaiting()) break;
        ComDrainOutput();
        GiveUpTimeSlice();
      }
    }
    if (std::optional<pc::bios::Key> k = CallerKey()) return *k;
  }
}

// A poll decodes an escape sequence at once, so that what it reports is
// the key a read gives; a control sequence of no key is no key waiting.
void PeekMergedKey(pc::Regs& r) {
  while (!g.decoded && CallerByteWaiting() && PeekCallerByte() == kEsc) {
    TakeCallerByte();
    g.decoded = ReadEscapeSequence();
  }
  if (g.decoded) {
    SetKey(r, *g.decoded);
    r.set_zero(false);
  } else if (CallerByteWaiting()) {
    SetKey(r, KeyOfByte(Tame(PeekCallerByte())));
    r.set_zero(false);
  } else {
    pc::Intr(kKeyboardSpare, r);
  }
}

void Publish() {
  ResetBlock();
  g.blockAddr = pc::M().Publish(g_block.data(), g_block.size());
  SetComServiceControlBlock(g.blockAddr);
}

void Withdraw() {
  if (!g.blockAddr.IsNull()) pc::M().Unpublish(g.blockAddr);
  SetComServiceControlBlock(pc::FarPtr{});
  g.blockAddr = {};
  g.started = false;
}

}  // namespace

// ---- the hooks ----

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

void RemoteKeyboardHook(pc::Regs& r) {
  pc::EnableInterrupts();
  ComOutputEmpty();
  switch (r.ah() & 0x0F) {
    case 0x00: SetKey(r, ReadMergedKey()); break;
    case 0x01: PeekMergedKey(r); break;
    case 0x02: pc::Intr(kKeyboardSpare, r); break;
    default: break;
  }
}

void RemoteDosHook(pc::Regs& r) {
  if (r.ah() == kConsoleBlockQuery) {
    r.ax = g.blockAddr.seg;
    r.bx = g.blockAddr.off;
    r.cx = kConsoleBlockMark;
    return;
  }
  pc::M().CallFar(g.previousDos, r);
}

// ---- installation ----

void RemoteConsoleStart() {
  // What a program on another machine left is that machine's business.
  if (g.machine == &pc::M()) {
    if (g.installed) RemoveRemoteConsole();
    if (g.started) Withdraw();
  }
  g = ConsoleState{};
  g.machine = &pc::M();
  ClearCallerReadAhead();
  Publish();
  g.started = true;
  SetRemoteConsoleSwap(&SwapRemoteConsoleVectors);
  if (pc::rt::ProgramRunning()) pc::rt::AddExitProc([] {
      RemoveRemoteConsole();
      Withdraw();
    });
}

void InstallRemoteConsole() {
  if (!g.started) RemoteConsoleStart();
  if (g.installed) return;
  ResetConsoleState();
  pc::Machine& m = pc::M();
  g.handlers = &m.Own(std::make_unique<Handlers>());
  g.handlers->video = m.InstallHandler(RemoteVideoHook);
  g.handlers->keyboard = m.InstallHandler(RemoteKeyboardHook);
  g.handlers->dos = m.InstallHandler(RemoteDosHook);
  g.videoHook = g.handlers->video.address();
  g.keyboardHook = g.handlers->keyboard.address();
  g.dosHook = g.handlers->dos.address();
  const pc::FarPtr hooks[3] = {g.videoHook, g.keyboardHook, g.dosHook};
  for (int i = 0; i < 3; ++i) {
    const Hooked& h = kHooked[i];
    pc::FarPtr old = m.GetVector(h.vector);
    SetSlot(h.vector, old);
    // The spare's own vector is kept too, so that removal gives it back.
    SetSlot(h.spare, m.GetVector(h.spare));
    m.SetVector(h.spare, old);
    m.SetVector(h.vector, hooks[i]);
    g.aside[i] = old;
  }
  g.previousDos = GetSlot(kDos);
  g.installed = true;
  SetRemoteConsoleSwap(&SwapRemoteConsoleVectors);
}

void RemoveRemoteConsole() {
  if (!g.installed) return;
  pc::Machine& m = pc::M();
  // The copies taken at installation win over whatever a swap left in the
  // slots. Each vector and its spare get back exactly what they held, a
  // nil vector too.
  for (int i = 0; i < 3; ++i) SetSlot(kHooked[i].vector, g.aside[i]);
  for (int i = 2; i >= 0; --i) {
    const Hooked& h = kHooked[i];
    m.SetVector(h.vector, GetSlot(h.vector));
    m.SetVector(h.spare, GetSlot(h.spare));
    SetSlot(h.vector, {});
    SetSlot(h.spare, {});
  }
  g.handlers->video.Reset();
  g.handlers->keyboard.Reset();
  g.handlers->dos.Reset();
  g.handlers = nullptr;
  g.videoHook = g.keyboardHook = g.dosHook = {};
  g.installed = false;
}

void SwapRemoteConsoleVectors() {
  if (!g.installed) return;
  pc::Machine& m = pc::M();
  const bool wasOn = m.GetVector(kVideo) == g.videoHook;
  if (wasOn) {
    g.remoteAtSuspend = RemoteCursor();
    g.suspended = true;
  }
  for (const Hooked& h : kHooked) {
    pc::FarPtr live = m.GetVector(h.vector);
    m.SetVector(h.vector, GetSlot(h.vector));
    SetSlot(h.vector, live);
  }
  if (g.suspended && m.GetVector(kVideo) == g.videoHook) {
    // Back on: the caller's cursor is where it was left; the local one
    // may have moved meanwhile.
    g.suspended = false;
    const CursorPos cur = LocalCursor();
    const CursorPos rem = g.remoteAtSuspend;
    g.ahead = g.displaced = false;
    if (rem == cur) {
    } else if (rem.row == cur.row && rem.col == cur.col + 1) {
      g.ahead = true;
    } else {
      g.displaced = true;
      g.remote = rem;
    }
  }
}

bool RemoteConsoleInstalled() { return g.installed; }

pc::FarPtr RemoteConsoleBlock() { return g.blockAddr; }

pc::FarPtr RemoteConsoleSavedVector(uint8_t n) { return GetSlot(n); }

}  // namespace door
