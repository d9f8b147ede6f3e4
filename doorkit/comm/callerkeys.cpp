#include "doorkit/comm/callerkeys.h"

#include <algorithm>
#include <deque>
#include <string>

#include "doorkit/comm/multitasker.h"
#include "doorkit/comm/terminal.h"

namespace door {

namespace {

using pc::bios::Key;

constexpr uint8_t kEsc = 0x1B;
constexpr Key kEscKey{kEsc, 0x01};

constexpr Key Ext(uint8_t scan) { return Key{0, scan}; }

namespace scan {
constexpr uint8_t kF1 = 0x3B, kF10 = 0x44, kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                  kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53, kShiftTab = 0x0F;
}  // namespace scan

struct LetterKey {
  char final;
  uint8_t scan;
};

// CSI or SS3 and one final character, the forms ANSI terminals of the BBS
// era sent: "ABDCHKPQwxtuqrppRSymvlsMnML", position by position Up, Down,
// Left, Right, Home, End, F1-F10, Shift-F1-F10, Ctrl-Home. Where a
// character stands twice the later one counts ("p" F10, "M" Shift-F10).
constexpr LetterKey kEraFinals[] = {
    {'A', 0x48}, {'B', 0x50}, {'D', 0x4B}, {'C', 0x4D}, {'H', 0x47}, {'K', 0x4F}, {'P', 0x3B}, {'Q', 0x3C}, {'w', 0x3D},
    {'x', 0x3E}, {'t', 0x3F}, {'u', 0x40}, {'q', 0x41}, {'r', 0x42}, {'p', 0x43}, {'p', 0x44}, {'R', 0x54}, {'S', 0x55},
    {'y', 0x56}, {'m', 0x57}, {'v', 0x58}, {'l', 0x59}, {'s', 0x5A}, {'M', 0x5B}, {'n', 0x5C}, {'M', 0x5D}, {'L', 0x77},
};

// The VT100/xterm meanings: SS3 and one letter, and CSI 1 ; modifier and
// the same letter. They come before the era's (SS3 R and S are F3 and F4).
constexpr LetterKey kVtLetters[] = {
    {'A', scan::kUp},  {'B', scan::kDown}, {'C', scan::kRight}, {'D', scan::kLeft}, {'H', scan::kHome},
    {'F', scan::kEnd}, {'P', scan::kF1},   {'Q', 0x3C},         {'R', 0x3D},        {'S', 0x3E},
};

// CSI and one letter as xterm and ANSI-BBS terminals (SyncTERM, NetRunner)
// send them, besides the era's: End, PgUp, PgDn, Ins, Shift-Tab.
constexpr LetterKey kCsiLetters[] = {
    {'F', scan::kEnd}, {'V', scan::kPgUp}, {'U', scan::kPgDn}, {'@', scan::kIns}, {'Z', scan::kShiftTab},
};

// VT220 CSI n ~ (7 and 8 as rxvt sends Home and End).
struct TildeKey {
  int n;
  uint8_t scan;
};
constexpr TildeKey kTildeKeys[] = {
    {1, scan::kHome}, {2, scan::kIns}, {3, scan::kDel}, {4, scan::kEnd}, {5, scan::kPgUp}, {6, scan::kPgDn},
    {7, scan::kHome}, {8, scan::kEnd}, {11, 0x3B},      {12, 0x3C},      {13, 0x3D},       {14, 0x3E},
    {15, 0x3F},       {17, 0x40},      {18, 0x41},      {19, 0x42},      {20, 0x43},       {21, 0x44},
};

// The keys a Ctrl modifier turns into keys of their own on a PC.
struct CtrlForm {
  uint8_t plain, ctrl;
};
constexpr CtrlForm kCtrlForms[] = {
    {scan::kLeft, 0x73}, {scan::kRight, 0x74}, {scan::kEnd, 0x75},
    {scan::kPgDn, 0x76}, {scan::kHome, 0x77},  {scan::kPgUp, 0x84},
};

template <size_t N>
std::optional<uint8_t> Find(const LetterKey (&table)[N], char c, bool lastWins = false) {
  std::optional<uint8_t> found;
  for (const LetterKey& k : table)
    if (k.final == c) {
      found = k.scan;
      if (!lastWins) break;
    }
  return found;
}

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4. The PC has its
// own codes for Shift, Ctrl and Alt with F1-F10 and for Ctrl with the
// cursor-block keys; any other combination is the key itself.
uint8_t Modified(uint8_t base, int modifier) {
  if (modifier < 2) return base;
  const int bits = modifier - 1;
  const bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  if (base >= scan::kF1 && base <= scan::kF10) {
    if (ctrl) return uint8_t(base + 0x23);   // Ctrl-F1 5Eh
    if (alt) return uint8_t(base + 0x2D);    // Alt-F1 68h
    if (shift) return uint8_t(base + 0x19);  // Shift-F1 54h
    return base;
  }
  if (ctrl)
    for (const CtrlForm& f : kCtrlForms)
      if (f.plain == base) return f.ctrl;
  return base;
}

bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool IsParameter(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }

KeySequence KeyOf(uint8_t scanCode, size_t length) { return KeySequence{KeySequence::kKey, Ext(scanCode), length}; }
KeySequence NoKey(size_t length) { return KeySequence{KeySequence::kNoKey, {}, length}; }
KeySequence Incomplete() { return KeySequence{KeySequence::kIncomplete, {}, 0}; }

// Up to two numeric parameters ("" counts as absent, -1); false for
// anything else (private markers, sub-parameters, a third number).
bool Parameters(std::string_view p, int& first, int& second) {
  first = second = -1;
  int* cur = &first;
  int count = 0;
  for (char c : p) {
    if (c == ';') {
      if (++count > 1) return false;
      cur = &second;
      continue;
    }
    if (c < '0' || c > '9') return false;
    *cur = std::min((*cur < 0 ? 0 : *cur) * 10 + (c - '0'), 9999);
  }
  return true;
}

// ESC [ ...
KeySequence MatchCsi(std::string_view s) {
  if (s.size() < 3) return Incomplete();
  // The Linux console's F1-F5: ESC [ [ A to E.
  if (s[2] == '[') {
    if (s.size() < 4) return Incomplete();
    const uint8_t c = uint8_t(s[3]);
    if (c >= 'A' && c <= 'E') return KeyOf(uint8_t(scan::kF1 + (c - 'A')), 4);
    return IsFinal(c) ? NoKey(4) : NoKey(3);
  }
  size_t i = 2;
  while (i < s.size() && IsParameter(uint8_t(s[i]))) ++i;
  const size_t paramsEnd = i;
  while (i < s.size() && IsIntermediate(uint8_t(s[i]))) ++i;
  if (i >= s.size()) return s.size() >= kMaxSequence ? NoKey(s.size()) : Incomplete();
  const uint8_t fin = uint8_t(s[i]);
  // A byte that belongs in no control sequence (a control character, DEL,
  // a byte above 7Fh) ends it unfinished: what came before is dropped, that
  // byte is not.
  if (!IsFinal(fin)) return NoKey(i);
  const size_t length = i + 1;
  if (paramsEnd != i) return NoKey(length);  // intermediates: no key has them
  int first = 0, second = 0;
  const std::string_view params = s.substr(2, paramsEnd - 2);
  if (!Parameters(params, first, second)) return NoKey(length);
  if (fin == '~') {
    for (const TildeKey& t : kTildeKeys)
      if (t.n == first) return KeyOf(Modified(t.scan, second), length);
    return NoKey(length);
  }
  if (params.empty()) {
    if (auto k = Find(kEraFinals, char(fin), /*lastWins=*/true)) return KeyOf(*k, length);
    if (auto k = Find(kCsiLetters, char(fin))) return KeyOf(*k, length);
    return NoKey(length);
  }
  // xterm's modified keys: CSI 1 ; m letter.
  if ((first == -1 || first == 1) && second >= 1)
    if (auto k = Find(kVtLetters, char(fin))) return KeyOf(Modified(*k, second), length);
  return NoKey(length);
}

// ESC O ... (digits before the letter: an old xterm's modifier).
KeySequence MatchSs3(std::string_view s) {
  size_t i = 2;
  int modifier = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    modifier = std::min(modifier * 10 + (s[i] - '0'), 99);
    ++i;
  }
  if (i >= s.size()) return s.size() >= kMaxSequence ? NoKey(s.size()) : Incomplete();
  const uint8_t fin = uint8_t(s[i]);
  if (!IsFinal(fin)) return NoKey(i);
  const size_t length = i + 1;
  if (auto k = Find(kVtLetters, char(fin))) return KeyOf(Modified(*k, modifier), length);
  if (auto k = Find(kEraFinals, char(fin), /*lastWins=*/true)) return KeyOf(Modified(*k, modifier), length);
  return NoKey(length);
}

// ---- the read-ahead ----

std::deque<uint8_t> g_readAhead;

void PutBack(std::string_view bytes) { g_readAhead.insert(g_readAhead.begin(), bytes.begin(), bytes.end()); }

}  // namespace

KeySequence MatchKeySequence(std::string_view s) {
  if (s.empty() || uint8_t(s[0]) != kEsc) return KeySequence{KeySequence::kPlainEsc, {}, 0};
  if (s.size() < 2) return Incomplete();
  // Only CSI and SS3 start a key's sequence; ESC and anything else is the
  // Esc key and then that byte. A RIPscrip caller's mouse fields and
  // buttons send no ESC but the Quit button's lone "^[", and a pointer
  // report starts with Ctrl-J or Ctrl-K and goes on with digits, ':' or a
  // position character: a report right after that ESC is never taken into
  // a sequence, and its bytes come out as sent. Only a second click within
  // kEscapeTicks on a button whose text begins with [ or O could be; no
  // hand clicks that fast.
  if (s[1] == '[') return MatchCsi(s);
  if (s[1] == 'O') return MatchSs3(s);
  return KeySequence{KeySequence::kPlainEsc, kEscKey, 1};
}

void ClearCallerReadAhead() { g_readAhead.clear(); }

bool CallerByteWaiting() { return !g_readAhead.empty() || RemoteKeyReady(); }

bool CallerBytesReadAhead() { return !g_readAhead.empty(); }

uint8_t PeekCallerByte() {
  if (g_readAhead.empty()) g_readAhead.push_back(RemoteReadChar());
  return g_readAhead.front();
}

uint8_t TakeCallerByte() {
  const uint8_t b = PeekCallerByte();
  g_readAhead.pop_front();
  return b;
}

bool WaitForCallerByte(uint32_t ticks) {
  if (CallerByteWaiting()) return true;
  const uint32_t start = BiosTickCount();
  while (TicksBetween(start, BiosTickCount()) < ticks) {
    GiveUpTimeSlice();
    if (CallerByteWaiting()) return true;
  }
  return false;
}

// A terminal sends a key's sequence in one write, so its bytes arrive
// together; an ESC with nothing after it for kEscapeTicks is the Esc key.
// Each byte is looked at before it is taken, so a byte that ends the
// sequence's chances stays on the line for the next read.
std::optional<Key> ReadEscapeSequence() {
  if (!WaitForCallerByte(kEscapeTicks)) return kEscKey;
  std::string seq(1, char(kEsc));
  const uint32_t start = BiosTickCount();
  for (;;) {
    seq.push_back(char(PeekCallerByte()));
    const KeySequence m = MatchKeySequence(seq);
    switch (m.kind) {
      case KeySequence::kPlainEsc:
        return kEscKey;
      case KeySequence::kKey:
        TakeCallerByte();
        return m.key;
      case KeySequence::kNoKey:
        if (m.length == seq.size()) TakeCallerByte();
        return std::nullopt;
      case KeySequence::kIncomplete:
        TakeCallerByte();
        break;
    }
    const uint32_t spent = TicksBetween(start, BiosTickCount());
    if (spent >= kSequenceTicks || !WaitForCallerByte(kSequenceTicks - spent)) {
      // Typed by hand after all: ESC now, the rest as it came.
      PutBack(std::string_view(seq).substr(1));
      return kEscKey;
    }
  }
}

}  // namespace door
