#include <algorithm>
#include <array>
#include <cctype>

#include "bbsfiles/config.h"
#include "doorkit/comm/hostservice.h"
#include "doorkit/comm/multitasker.h"
#include "install/screen.h"
#include "install/screen_parts.h"
#include "pc/bios/keyboard.h"

namespace install {

namespace {

constexpr int kTypeAheadSize = 40;
constexpr int kFirstEscapeWait = 2, kLastEscapeWait = 8;
constexpr uint8_t kAltXScan = 0x2D;
constexpr uint8_t kEsc = 27;

struct State {
  std::array<KeyEvent, kTypeAheadSize> ring{};
  int ringHead = 0, ringCount = 0;
  int escapeWait = kFirstEscapeWait;
  RemoteInput remote;
};

State g;

bool HostHasKey() { return door::HostIoOpen() && door::HostCharReady(); }
uint8_t HostKey() { return door::HostReadChar(); }

uint8_t Letter(uint8_t ch) {
  if (ch >= 1 && ch <= 26) return uint8_t('A' + ch - 1);
  return uint8_t(std::toupper(ch));
}

// The second key of ^K, ^O and ^Q.
uint8_t TwoKeyAction(uint8_t first, uint8_t second) {
  struct Row {
    uint8_t first;
    char second;
    uint8_t action;
  };
  static constexpr Row kRows[] = {
      {'Q', 'S', kActHome},     {'Q', 'D', kActEnd},         {'Q', 'Y', kActDeleteToEnd}, {'Q', 'R', kActCtrlPgUp},
      {'Q', 'C', kActCtrlPgDn}, {'Q', 'L', kActRestoreLine}, {'Q', 'I', kActEditMode},    {'K', 'O', kActF3},
      {'K', 'G', kActF4},       {'K', 'S', kActF5},          {'K', 'D', kActDone},        {'K', 'P', kActCtrlKP},
      {'K', 'U', kActCtrlKU},   {'K', 'Q', kActCtrlKQ},      {'O', 'I', kActEditMode},    {'O', 'C', kActCentre},
  };
  const uint8_t letter = Letter(second);
  for (const Row& r : kRows)
    if (r.first == first && r.second == letter) return r.action;
  return kActInvalid;
}

uint8_t ExtendedAction(uint8_t scan) {
  namespace s = pc::bios::scan;
  switch (scan) {
    case s::kUp:
      return kActUp;
    case s::kDown:
      return kActDown;
    case s::kLeft:
      return kActLeft;
    case s::kRight:
      return kActRight;
    case s::kHome:
      return kActHome;
    case s::kEnd:
      return kActEnd;
    case s::kDel:
      return kActDelete;
    case s::kPgUp:
      return kActPgUp;
    case s::kPgDn:
      return kActPgDn;
    case s::kCtrlLeft:
      return kActWordLeft;
    case s::kCtrlRight:
      return kActWordRight;
    case s::kCtrlPgUp:
      return kActCtrlPgUp;
    case s::kCtrlPgDn:
      return kActCtrlPgDn;
    case s::kIns:
      return kActInsertMode;
    default:
      break;
  }
  if (scan >= s::kF1 && scan <= s::kF1 + 5) return uint8_t(kActF1 + (scan - s::kF1));
  return kActInvalid;
}

uint8_t ControlAction(uint8_t ch) {
  switch (ch) {
    case 5:
      return kActUp;  // ^E
    case 24:
      return kActDown;  // ^X
    case 19:
      return kActLeft;  // ^S
    case 4:
      return kActRight;  // ^D
    case 8:
      return kActBackspace;  // ^H
    case 7:
      return kActDelete;  // ^G
    case 127:
      return kActDelete;  // DEL
    case 25:
      return kActCtrlY;
    case 10:
      return kActF1;  // ^J
    case 21:
      return kActF2;  // ^U
    case 16:
      return kActF6;  // ^P
    case 18:
      return kActPgUp;  // ^R
    case 3:
      return kActPgDn;  // ^C
    case 1:
      return kActWordLeft;  // ^A
    case 6:
      return kActWordRight;  // ^F
    case 14:
      return kActCtrlN;
    case 20:
      return kActDeleteWord;  // ^T
    case 2:
      return kActCtrlB;
    case 23:
      return kActCtrlW;
    case 12:
      return kActRedraw;  // ^L
    case 13:
      return kActEnter;  // ^M
    case 22:
      return kActInsertMode;  // ^V
    case 26:
      return kActDone;  // ^Z
    case kEsc:
      return kActDone;
    default:
      return kActInvalid;
  }
}

// A remote byte within `deadline` ticks of `start`.
bool RemoteByteBefore(uint32_t start, int ticks, uint8_t& out) {
  for (;;) {
    if (g.remote.ready && g.remote.ready()) {
      out = g.remote.read();
      return true;
    }
    if (int(door::TicksBetween(start, door::BiosTickCount())) >= ticks) return false;
    door::GiveUpTimeSlice();
  }
}

KeyEvent RemoteKey(uint8_t ch) {
  KeyEvent e;
  e.ch = ch;
  e.remote = true;
  return e;
}

// ESC from a remote caller: ESC [ and a letter within the wait is a cursor
// key; anything else read goes back to the type-ahead ring.
uint8_t RemoteEscape() {
  static constexpr struct {
    char letter;
    uint8_t action;
  } kSequences[] = {{'A', kActUp}, {'B', kActDown}, {'D', kActLeft}, {'C', kActRight}, {'H', kActHome}, {'K', kActEnd},
                    {'P', kActF1}, {'Q', kActF2},   {'w', kActF3},   {'x', kActF4},    {'t', kActF5},   {'u', kActF6}};
  const uint32_t start = door::BiosTickCount();
  uint8_t b1 = 0, b2 = 0;
  if (!RemoteByteBefore(start, g.escapeWait, b1)) return kActDone;
  if (b1 != '[') {
    QueueKey(RemoteKey(b1));
    return kActDone;
  }
  if (!RemoteByteBefore(start, g.escapeWait, b2)) {
    QueueKey(RemoteKey(b1));
    return kActDone;
  }
  for (const auto& s : kSequences) {
    if (uint8_t(s.letter) != b2) continue;
    g.escapeWait = std::min(g.escapeWait + 1, kLastEscapeWait);
    return s.action;
  }
  return kActInvalid;
}

void Beep() { WriteChar('\a'); }

}  // namespace

// A key from the BIOS; Alt-X leaves the program.
KeyEvent ReadKeyboard() {
  pc::bios::Key k = pc::bios::ReadKey();
  if (k.ascii == 0 && k.scan == kAltXScan) LocalExit();
  KeyEvent e;
  e.ch = k.ascii;
  e.scan = k.scan;
  return e;
}

// ---- keys ----

KeyEvent NextKey() {
  ResumeOutput();
  KeyEvent key;
  if (g.ringCount > 0) {
    key = g.ring[size_t(g.ringHead)];
    g.ringHead = (g.ringHead + 1) % kTypeAheadSize;
    --g.ringCount;
  } else {
    door::MouseShow();
    for (;;) {
      if (pc::bios::PeekKey()) {
        key = ReadKeyboard();
        break;
      }
      if (g.remote.ready && g.remote.ready()) {
        key = RemoteKey(g.remote.read());
        break;
      }
      if (door::MousePoll()) {
        key.click = true;
        door::TakeMouseClick(key.mouse);
        break;
      }
      door::GiveUpTimeSlice(4);
    }
    door::MouseHide();
  }
  if (!Modes().fullScreen && !key.click) key.ch &= 0x7F;
  return key;
}

Action DecodeKey(const KeyEvent& key) {
  Action a;
  if (key.click) {
    a.code = kActClick;
    a.mouse = key.mouse;
    a.zone = door::HotRegionAt(CurrentZones(), key.mouse);
    return a;
  }
  const uint8_t ch = key.ch;
  if (ch == 0) {
    a.code = ExtendedAction(key.scan);
  } else if ((ch >= 32 && ch <= 126) || (ch >= 128 && bbs::Config().Get(bbs::cfg::highAsciiInput))) {
    a.code = kActChar;
    a.ch = ch;
  } else if (ch == '\t') {
    a.code = kActChar;
    a.ch = ' ';
    // Up to the next 1-based column that is a multiple of 8.
    const int blanks = 8 - CursorColumn() % 8;
    KeyEvent blank;
    blank.ch = ' ';
    blank.scan = pc::bios::ScanCodeOfChar(' ');
    for (int i = 1; i < blanks; ++i) QueueKey(blank);
  } else if (ch == 11 || ch == 15 || ch == 17) {
    if (!Modes().fullScreen) return a;
    const KeyEvent second = NextKey();
    a.code = second.click ? uint8_t(kActInvalid) : TwoKeyAction(Letter(ch), second.ch);
    if (a.code == kActInvalid) Beep();
  } else if (ch == kEsc && key.remote) {
    a.code = RemoteEscape();
  } else {
    a.code = ControlAction(ch);
  }
  if (!Modes().fullScreen && a.code != kActChar && a.code != kActBackspace && a.code != kActEnter) a.code = kActInvalid;
  return a;
}

Action ReadAction() { return DecodeKey(NextKey()); }

bool QueueKey(const KeyEvent& key) {
  if (g.ringCount >= kTypeAheadSize) return false;
  g.ring[size_t((g.ringHead + g.ringCount) % kTypeAheadSize)] = key;
  ++g.ringCount;
  return true;
}

void ClearTypeAhead() {
  g.ringHead = 0;
  g.ringCount = 0;
}

int TypeAheadCount() { return g.ringCount; }

void SetRemoteInput(RemoteInput in) { g.remote = in; }
int EscapeWaitTicks() { return g.escapeWait; }

void StartKeys() {
  g = State{};
  g.remote = RemoteInput{HostHasKey, HostKey};
}

}  // namespace install
