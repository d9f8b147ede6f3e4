#include "doorkit/comm/terminal.h"

#include <algorithm>
#include <string>

#include "doorkit/comm/callerkeys.h"
#include "doorkit/comm/comport.h"
#include "doorkit/comm/hostservice.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/doorstartup.h"
#include "doorkit/startup/profile.h"
#include "doorkit/startup/timers.h"
#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace door {

namespace {

struct TerminalState {
  bool localMouse = false;
  HotRegionList* hotRegions = nullptr;
  bool keyFromMouse = false;
  bool callerIdle = false;  // the last wait ended by the inactivity limit
  MouseClick click;
  pc::FarPtr hostBlock{};
  RemoteConsoleSwap consoleSwap = nullptr;
  // The scan code of a caller's key whose 0 ReadAnyKey gave last.
  std::optional<uint8_t> pendingScan;
};

TerminalState g;

// Reply time-outs and the quiet-line limit in BIOS ticks (18.2 a second),
// rounded up so that a wait is never shorter than its seconds.
constexpr uint16_t kReplyTicks = 55;        // 3 s
constexpr uint16_t kLastReplyTicks = 37;    // 2 s, on the last try
constexpr uint32_t kQuietLimitTicks = 182;  // 10 s
constexpr int kLastTryPause = 8;
constexpr int kQuietPause = 2;

// The inactivity time-out in ticks: minutes x 60 x 18, kept in 16 bits, so
// 61 minutes and more wrap round to a shorter wait.
uint16_t InactivityTicks(uint8_t minutes) { return uint16_t(minutes * 60u * 18u); }

// A key wait sleeps until its clocks can end it or change the screen (the
// caller's time running out, the time-left button's next value, the
// inactivity limit); keys, clicks, caller bytes and a hang-up wake it at
// once. It looks again at least once a minute.
constexpr int32_t kKeyWaitMaxSeconds = 60;

uint32_t KeyWaitTicks(const TimeLimit& limit, const TickTimer* inactivity) {
  // The time limit counts the clock's seconds: it moves at the s-th second
  // boundary from now. One tick more, so the wait never wakes before it.
  const int32_t s = limit.SecondsUntilChange(kKeyWaitMaxSeconds);
  const uint64_t hundredths = uint64_t(s - 1) * 100 + (100 - pc::dos::GetTime().hundredths);
  uint64_t ticks = (hundredths * pc::kTicksPerDay + 8640000 - 1) / 8640000 + 1;
  if (inactivity) ticks = std::min<uint64_t>(ticks, uint16_t(inactivity->duration - inactivity->Elapsed()));
  return uint32_t(std::max<uint64_t>(ticks, 1));
}

pc::FarPtr ReadFar(const uint8_t* p) { return pc::FarPtr{uint16_t(p[2] | (p[3] << 8)), uint16_t(p[0] | (p[1] << 8))}; }

void WriteFar(uint8_t* p, pc::FarPtr f) {
  p[0] = uint8_t(f.off);
  p[1] = uint8_t(f.off >> 8);
  p[2] = uint8_t(f.seg);
  p[3] = uint8_t(f.seg >> 8);
}

// Until the caller has been silent for a moment: anything waiting is
// thrown away, then two ticks for more to arrive. Gives up after 10 s of a
// line that keeps talking.
void QuietLine() {
  ComDrainOutput();
  uint32_t start = BiosTickCount();
  for (;;) {
    CheckCarrier();
    bool waiting = ComCharReady();
    ComPurgeInput();
    if (ComCharReady()) ComReadChar();
    if (waiting) DelayTicks(kQuietPause);
    if (!waiting || TicksBetween(start, BiosTickCount()) > kQuietLimitTicks) return;
  }
}

// Collects the reply to one query: stops at the first character that does
// not fit, at the time-out, or at 14 characters. `complete` only when all
// 14 came and fit.
RipReply CollectReply(bool lastTry) {
  TickTimer timeout;
  timeout.Init(lastTry ? kLastReplyTicks : kReplyTicks);
  std::string reply;
  for (;;) {
    CheckCarrier();
    if (timeout.Expired()) break;
    if (!ComCharReady()) {
      GiveUpTimeSlice();
      continue;
    }
    char c = char(ComReadChar());
    reply.push_back(c);
    timeout.duration = kReplyTicks;
    if (!RipReplyCharFits(reply.size() - 1, c) || reply.size() == kRipReplyLength) break;
  }
  return ParseRipReply(reply);
}

}  // namespace

uint8_t UpperCase(uint8_t k) { return (k >= 'a' && k <= 'z') ? uint8_t(k - 'a' + 'A') : k; }

void TerminalStart() {
  g = TerminalState{};
  ClearCallerReadAhead();
}

bool HostServiceMode() { return CallInfo().underHost; }

// ---- dispatch ----

void CheckCarrier() {
  const CallInfoRecord& ci = CallInfo();
  if (!ci.remote) return;
  // -n exists only in the standard form and never counts under the host.
  bool checkingOff = ci.noCarrierCheck && !ci.underHost && Profile().hasNoCarrierOption;
  if (checkingOff) return;
  bool carrier = HostServiceMode() ? HostCarrier() : ComCarrier();
  if (!carrier) CallerLineGone();
}

void WaitOutputDrained() {
  if (HostServiceMode())
    HostDrainOutput();
  else
    ComDrainOutput();
}

bool RemoteKeyReady() { return HostServiceMode() ? HostCharReady() : ComCharReady(); }

uint8_t RemoteReadChar() { return HostServiceMode() ? HostReadChar() : ComReadChar(); }

void RemoteSendChar(uint8_t ch) {
  if (HostServiceMode())
    HostWriteChar(ch);
  else
    ComWriteChar(ch);
}

void PurgeRemoteInput() {
  ClearCallerReadAhead();
  g.pendingScan.reset();
  if (HostServiceMode())
    HostPurgeInput();
  else
    ComPurgeInput();
}

// ---- keys ----

namespace {

// A key of the caller's not yet handed out: a scan code due, or bytes.
bool CallerKeyWaiting() { return g.pendingScan || CallerByteWaiting(); }

// The next key byte of any source, without waiting for one: the local
// keyboard's (through the console unit: int 16h, where the remote console's
// keyboard hook feeds a text caller's keys), else the caller's: a byte as
// sent, a key's escape sequence as 0 and then its scan code. Nothing when no
// key is there, or the caller's bytes were a control sequence of no key.
std::optional<uint8_t> NextKeyByte() {
  if (g.pendingScan) {
    const uint8_t s = *g.pendingScan;
    g.pendingScan.reset();
    return s;
  }
  if (pc::rt::KeyPressed()) return pc::rt::ReadKey();
  if (!CallerByteWaiting()) return std::nullopt;
  const uint8_t b = TakeCallerByte();
  if (b != kKeyEsc) return b;
  const std::optional<pc::bios::Key> key = ReadEscapeSequence();
  if (!key) return std::nullopt;
  if (key->ascii == 0) g.pendingScan = key->scan;
  return key->ascii;
}

}  // namespace

uint8_t ReadAnyKey() { return NextKeyByte().value_or(kKeyEsc); }

// 1. show the local mouse; 2. clear the mouse flag, refresh the time left;
// 3. start the inactivity timer; 4. wait for a click, a local key, a
// caller's key, the time limit or inactivity, checking the carrier and
// giving time away; 5. check the carrier; 6. a click gives its hot
// region's code; 7. otherwise the next key (a caller's escape sequence
// decoded as the local keyboard gives that key), an extended key folded to
// 128 + scan code, upper-cased; 8. hide the mouse; 9. a key equal to a hot
// region's code becomes that region's key. Caller bytes that were a
// control sequence of no key are dropped and the wait goes on.
uint8_t GetKey() {
  const bool plain = Profile().plainGetKey;
  const bool mouse = !plain && g.localMouse;
  if (mouse) MouseShow();

  g.keyFromMouse = false;
  g.callerIdle = false;
  TimeLimit& limit = CallTimeLimit();
  limit.Refresh();

  const uint8_t inactivity = CallInfo().inactivityMinutes;
  TickTimer idle;
  idle.Init(InactivityTicks(inactivity));

  bool clicked = false;
  std::optional<uint8_t> next;
  for (;;) {
    bool clockEnded = false;
    for (;;) {
      if (!plain && MousePoll()) break;
      if (pc::rt::KeyPressed() || CallerKeyWaiting()) break;
      if (limit.Expired()) {
        clockEnded = true;
        break;
      }
      if (inactivity != 0 && idle.Expired()) {
        g.callerIdle = true;
        clockEnded = true;
        break;
      }
      CheckCarrier();
      GiveUpTimeSlice(KeyWaitTicks(limit, inactivity != 0 ? &idle : nullptr));
      limit.Refresh();
    }
    CheckCarrier();
    if (!plain && Mouse().clickPending) {
      clicked = true;
      break;
    }
    next = NextKeyByte();
    if (next || clockEnded) break;
  }

  // A wait that the time limit or inactivity ended gives ESC.
  if (plain) return next.value_or(kKeyEsc);

  uint8_t key;
  if (clicked) {
    TakeMouseClick(g.click);
    key = g.hotRegions ? uint8_t(HotRegionAt(*g.hotRegions, g.click)) : 0;
    g.keyFromMouse = true;
  } else {
    key = next.value_or(kKeyEsc);
    if (key == 0) key = uint8_t(ReadAnyKey() + 128);
    key = UpperCase(key);
  }

  if (mouse) MouseHide();

  if (key >= 1 && key <= 127 && g.hotRegions && HasHotRegion(*g.hotRegions, key)) {
    // A region without key text stands for no key: the code is kept.
    std::string text = HotRegionKey(*g.hotRegions, key);
    if (!text.empty()) {
      key = uint8_t(text[0]);
      g.keyFromMouse = false;
    }
  }
  return key;
}

bool KeyCameFromMouse() { return g.keyFromMouse; }
bool CallerWasIdle() { return g.callerIdle; }
const MouseClick& LastKeyClick() { return g.click; }

void SetLocalMouseEnabled(bool on) { g.localMouse = on; }
bool LocalMouseEnabled() { return g.localMouse; }
void SetHotRegionList(HotRegionList* list) { g.hotRegions = list; }
HotRegionList* CurrentHotRegions() { return g.hotRegions; }

void Beep() {
  const CallInfoRecord& ci = CallInfo();
  if (ci.ripActive) {
    RipBlip();
    RipFlush();
  } else if (ci.remote) {
    RemoteSendChar(7);
  } else {
    pc::rt::Write('\a');
  }
}

// ---- terminal detection ----

bool RipReplyCharFits(size_t pos, char c) {
  if (pos < kRipReplyTemplate.size()) return c == kRipReplyTemplate[pos];
  return pos < kRipReplyLength && c >= '0' && c <= '9';
}

RipReply ParseRipReply(std::string_view reply) {
  RipReply r;
  if (reply.size() != kRipReplyLength) return r;
  for (size_t i = 0; i < reply.size(); ++i)
    if (!RipReplyCharFits(i, reply[i])) return r;
  auto pair = [&](size_t at) { return uint8_t((reply[at] - '0') * 10 + (reply[at + 1] - '0')); };
  r.complete = true;
  r.major = pair(8);
  r.minor = pair(10);
  r.revision = pair(12);
  return r;
}

bool DetectRipTerminal(uint8_t& major, uint8_t& minor, uint8_t& revision, int tries) {
  major = minor = revision = 0;
  if (!ComIsOpen()) return false;
  for (; tries > 0; --tries) {
    const bool lastTry = tries == 1;
    if (lastTry) DelayTicks(kLastTryPause);
    QuietLine();
    ComWriteBlock(uint16_t(kRipQuery.size()), reinterpret_cast<const uint8_t*>(kRipQuery.data()));
    ComDrainOutput();
    RipReply reply = CollectReply(lastTry);
    // Erases what the query left on a plain terminal's line.
    ComOutput().Write("\x1b[K");
    if (reply.complete && reply.major > 0) {
      major = reply.major;
      minor = reply.minor;
      revision = reply.revision;
      return true;
    }
  }
  return false;
}

RipTerminalChoice ChooseRipTerminal(std::optional<std::string_view> setting) {
  auto is = [&](std::string_view word) {
    if (!setting || setting->size() != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (UpperCase(uint8_t((*setting)[i])) != UpperCase(uint8_t(word[i]))) return false;
    return true;
  };
  if (is("full")) return {RipTerminal::kFull, true};
  if (is("compat")) return {RipTerminal::kCompat, true};
  const bool known = !setting || setting->empty() || is("auto");
  return {RipTerminal::kCompat, known};
}

// ---- host console redirection and local-only drawing ----

void SetHostVideoBlock(pc::FarPtr block) { g.hostBlock = block; }
pc::FarPtr HostVideoBlock() { return g.hostBlock; }

void SwapHostVideoHooks() {
  if (g.hostBlock.IsNull()) return;
  auto* block = static_cast<uint8_t*>(pc::M().Resolve(g.hostBlock, kHostBlockSize));
  if (!block || block[kHostHooksActive] == 0) return;
  struct Slot {
    uint8_t vector;
    size_t offset;
  };
  for (Slot s : {Slot{0x10, kHostSavedVideoVector}, Slot{0x16, kHostSavedKeyboardVector}}) {
    pc::FarPtr saved = ReadFar(block + s.offset);
    WriteFar(block + s.offset, pc::M().GetVector(s.vector));
    pc::M().SetVector(s.vector, saved);
  }
}

void ToggleHostVideoHooks() {
  const CallInfoRecord& ci = CallInfo();
  if (ci.ripActive && ci.underHost && ci.remote) SwapHostVideoHooks();
}

void SetRemoteConsoleSwap(RemoteConsoleSwap swap) { g.consoleSwap = swap; }

void LocalOnlyBracket() {
  const CallInfoRecord& ci = CallInfo();
  if (ci.underHost) {
    ToggleHostVideoHooks();
  } else if (ci.remote && !ci.ripActive && g.consoleSwap) {
    g.consoleSwap();
  }
}

}  // namespace door
