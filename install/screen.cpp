#include "install/screen.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "bbsfiles/config.h"
#include "doorkit/comm/combackend.h"
#include "doorkit/comm/hostservice.h"
#include "doorkit/comm/multitasker.h"
#include "pc/bios/keyboard.h"
#include "pc/bios/video.h"
#include "pc/machine/machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace install {

namespace {

namespace rt = pc::rt;

constexpr int kColourStackSize = 20;
constexpr int kTypeAheadSize = 40;
constexpr int kScreenLength = 24;
constexpr int kFirstEscapeWait = 2, kLastEscapeWait = 8;
constexpr uint8_t kAltXScan = 0x2D;
constexpr uint8_t kEsc = 27, kCtrlC = 3, kCtrlS = 19;

struct State {
  ScreenModes modes;
  CurrentColour colour;
  std::array<CurrentColour, kColourStackSize> stack{};
  int depth = 0;
  std::array<KeyEvent, kTypeAheadSize> ring{};
  int ringHead = 0, ringCount = 0;
  CharOutput charOut = nullptr;
  StringOutput stringOut = nullptr;
  int charsSinceLook = 0;
  // A form's or choice bar's drawing in progress, and what stops it.
  bool drawing = false;
  std::string drawingHotLetters;
  int linesDrawn = 0;
  bool suppressed = false;
  bool insertMode = true;
  int escapeWait = kFirstEscapeWait;
  RemoteInput remote;
  door::HotRegionList ownZones;
  door::HotRegionList* zones = nullptr;
  uint8_t lastFormAction = 0;
  bool direct = true;
};

State g;

// The do-nothing Ctrl-Break (1Bh) and Ctrl-C (23h) handlers.
door::com::OwnedHook g_breakHook, g_ctrlCHook;

void ConsoleChar(char ch) {
  rt::Write(ch);
  if (ch == '\r') rt::Write('\n');
}

void ConsoleString(std::string_view text) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    rt::Write(text.substr(from, i + 1 - from));
    rt::Write('\n');
    from = i + 1;
  }
  rt::Write(text.substr(from));
}

bool HostHasKey() { return door::HostIoOpen() && door::HostCharReady(); }
uint8_t HostKey() { return door::HostReadChar(); }

// A key from the BIOS; Alt-X leaves the program.
KeyEvent ReadKeyboard() {
  pc::bios::Key k = pc::bios::ReadKey();
  if (k.ascii == 0 && k.scan == kAltXScan) LocalExit();
  KeyEvent e;
  e.ch = k.ascii;
  e.scan = k.scan;
  return e;
}

void RawOut(std::string_view text) {
  if (g.stringOut) g.stringOut(text);
}

// The end of a stopped drawing: the mark in colour 8, the type-ahead
// emptied (a hot letter goes back), output off until input is asked for.
void StopDrawing(const KeyEvent& key, bool hotLetter) {
  PushColour(8);
  if (hotLetter) {
    RawOut(std::string("(") + char(key.ch) + ")\r");
  } else {
    RawOut("^C\r");
  }
  PopColour();
  ClearTypeAhead();
  if (hotLetter) QueueKey(key);
  g.suppressed = true;
}

bool IsHotLetter(uint8_t ch) {
  return ch != 0 && g.drawingHotLetters.find(char(std::toupper(ch))) != std::string::npos;
}

// Between pieces of output: a waiting key pauses (^S), stops a drawing, or
// goes to the type-ahead ring.
void LookAtKeyboard() {
  g.charsSinceLook = 0;
  if (!pc::bios::PeekKey()) return;
  KeyEvent key = ReadKeyboard();
  if (key.ch == kCtrlS) {
    while (!pc::bios::PeekKey()) door::GiveUpTimeSlice(4);
    ReadKeyboard();
    return;
  }
  if (g.drawing && (key.ch == kCtrlC || key.ch == ' ' || IsHotLetter(key.ch))) {
    StopDrawing(key, IsHotLetter(key.ch));
    return;
  }
  QueueKey(key);
}

// A line break during a drawing counts towards the screenful.
void CountLineBreaks(std::string_view text) {
  if (!g.drawing) return;
  for (char c : text) {
    if (c != '\r' || g.suppressed) continue;
    if (++g.linesDrawn < kScreenLength) continue;
    g.linesDrawn = 0;
    RawOut("(C)ontinue, (S)top? ");
    for (;;) {
      KeyEvent k = ReadKeyboard();
      uint8_t up = uint8_t(std::toupper(k.ch));
      if (up == 'C') break;
      if (up == 'S') {
        ClearTypeAhead();
        RawOut("\r");
        g.suppressed = true;
        return;
      }
    }
    RawOut("\r");
  }
}

// Every screen of the installer takes its own palette, also while an
// existing configuration with a table of its own is open (an update).
uint8_t Palette(int c) { return kInstallerPalette[c - 1]; }

// The screen colour `c` as the layer records it.
CurrentColour ColourOf(int c) {
  CurrentColour cc;
  cc.colour = uint8_t(c);
  if (g.modes.colour) {
    const uint8_t a = ColourAttribute(c);
    cc.foreground = a & 0x0F;
    cc.background = (a >> 4) & 0x07;
    cc.blink = (a & 0x80) != 0;
  } else if (c == 2) {
    cc.foreground = 0;
    cc.background = 7;
  } else {
    cc.foreground = (c == 4 || c == 8) ? 15 : 7;
    cc.background = 0;
  }
  return cc;
}

void Restore(const CurrentColour& cc) {
  rt::SetTextAttr(ColourAttribute(cc.colour));
  g.colour = cc;
}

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
      {'Q', 'S', kActHome},      {'Q', 'D', kActEnd},       {'Q', 'Y', kActDeleteToEnd}, {'Q', 'R', kActCtrlPgUp},
      {'Q', 'C', kActCtrlPgDn},  {'Q', 'L', kActRestoreLine}, {'Q', 'I', kActEditMode},  {'K', 'O', kActF3},
      {'K', 'G', kActF4},        {'K', 'S', kActF5},        {'K', 'D', kActDone},        {'K', 'P', kActCtrlKP},
      {'K', 'U', kActCtrlKU},    {'K', 'Q', kActCtrlKQ},    {'O', 'I', kActEditMode},    {'O', 'C', kActCentre},
  };
  const uint8_t letter = Letter(second);
  for (const Row& r : kRows)
    if (r.first == first && r.second == letter) return r.action;
  return kActInvalid;
}

uint8_t ExtendedAction(uint8_t scan) {
  namespace s = pc::bios::scan;
  switch (scan) {
    case s::kUp: return kActUp;
    case s::kDown: return kActDown;
    case s::kLeft: return kActLeft;
    case s::kRight: return kActRight;
    case s::kHome: return kActHome;
    case s::kEnd: return kActEnd;
    case s::kDel: return kActDelete;
    case s::kPgUp: return kActPgUp;
    case s::kPgDn: return kActPgDn;
    case s::kCtrlLeft: return kActWordLeft;
    case s::kCtrlRight: return kActWordRight;
    case s::kCtrlPgUp: return kActCtrlPgUp;
    case s::kCtrlPgDn: return kActCtrlPgDn;
    case s::kIns: return kActInsertMode;
    default: break;
  }
  if (scan >= s::kF1 && scan <= s::kF1 + 5) return uint8_t(kActF1 + (scan - s::kF1));
  return kActInvalid;
}

uint8_t ControlAction(uint8_t ch) {
  switch (ch) {
    case 5: return kActUp;            // ^E
    case 24: return kActDown;         // ^X
    case 19: return kActLeft;         // ^S
    case 4: return kActRight;         // ^D
    case 8: return kActBackspace;     // ^H
    case 7: return kActDelete;        // ^G
    case 127: return kActDelete;      // DEL
    case 25: return kActCtrlY;
    case 10: return kActF1;           // ^J
    case 21: return kActF2;           // ^U
    case 16: return kActF6;           // ^P
    case 18: return kActPgUp;         // ^R
    case 3: return kActPgDn;          // ^C
    case 1: return kActWordLeft;      // ^A
    case 6: return kActWordRight;     // ^F
    case 14: return kActCtrlN;
    case 20: return kActDeleteWord;   // ^T
    case 2: return kActCtrlB;
    case 23: return kActCtrlW;
    case 12: return kActRedraw;       // ^L
    case 13: return kActEnter;        // ^M
    case 22: return kActInsertMode;   // ^V
    case 26: return kActDone;         // ^Z
    case kEsc: return kActDone;
    default: return kActInvalid;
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
  } kSequences[] = {{'A', kActUp}, {'B', kActDown}, {'D', kActLeft}, {'C', kActRight}, {'H', kActHome},
                    {'K', kActEnd}, {'P', kActF1},  {'Q', kActF2},   {'w', kActF3},    {'x', kActF4},
                    {'t', kActF5},  {'u', kActF6}};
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

// ---- modes, palette, colours ----

ScreenModes& Modes() { return g.modes; }

void SetInstallerPalette(bbs::ConfigRecord& c) {
  for (int i = 1; i <= bbs::kColours; ++i) c.Set(bbs::cfg::colour(i), kInstallerPalette[i - 1]);
}

uint8_t ColourAttribute(int c) {
  c = std::clamp(c, 1, bbs::kColours);
  uint8_t fg = Palette(c) & 0x0F;
  uint8_t bg = c == 2 ? (Palette(3) & 0x07) : 0;
  if (pc::bios::GetMode().mode == pc::bios::kModeMonochrome) {
    if (fg >= 2 && fg <= 7) fg = 7;
    if (fg >= 8) fg = 15;
    if (bg != 0) bg = 7;
  }
  return uint8_t(bg << 4 | fg);
}

const CurrentColour& Colour() { return g.colour; }

void SetColour(int c) { Restore(ColourOf(c)); }

void PushColour(int c) {
  if (g.depth < kColourStackSize) {
    g.stack[g.depth++] = g.colour;
  } else {
    g.stack[kColourStackSize - 1] = g.colour;
  }
  SetColour(c);
}

void PopColour() {
  if (g.depth == 0) {
    Restore(g.stack[0]);
    return;
  }
  Restore(g.stack[--g.depth]);
}

int ColourStackDepth() { return g.depth; }

// ---- output ----

void SetOutputHooks(CharOutput ch, StringOutput text) {
  g.charOut = ch;
  g.stringOut = text;
}

void ConsoleOutputHooks() { SetOutputHooks(ConsoleChar, ConsoleString); }

void Write(std::string_view text) {
  if (g.suppressed) return;
  RawOut(text);
  CountLineBreaks(text);
  LookAtKeyboard();
}

void WriteChar(char ch) {
  if (g.suppressed) return;
  if (g.charOut) g.charOut(ch);
  CountLineBreaks(std::string_view(&ch, 1));
  if (++g.charsSinceLook >= 10) LookAtKeyboard();
}

void WriteLine(std::string_view text) {
  Write(std::string(text) + '\r');
}

StoppableDrawing::StoppableDrawing(std::string_view hotLetters) {
  g.drawing = true;
  g.drawingHotLetters.clear();
  for (char c : hotLetters) g.drawingHotLetters += char(std::toupper(uint8_t(c)));
  g.linesDrawn = 0;
}

StoppableDrawing::~StoppableDrawing() {
  g.drawing = false;
  g.drawingHotLetters.clear();
}

bool OutputStopped() { return g.suppressed; }

void ClearRows(int n) {
  ClearRowRange(1, n);
  GotoRowCol(1, 1);
}

void ClearRowRange(int first, int last) {
  first = std::clamp(first, 1, 25);
  last = std::clamp(last, 1, 25);
  if (last < first) return;
  const uint8_t attr = pc::bios::GetMode().mode == pc::bios::kModeMonochrome ? 0x07 : ColourAttribute(1);
  pc::bios::ScrollUp(0, attr, uint8_t(first - 1), 0, uint8_t(last - 1), 79);
  door::HotRegionList& z = CurrentZones();
  door::HotRegionList kept;
  for (uint16_t i = 0; i < z.count; ++i) {
    const door::HotRegion& h = z.regions[i];
    if (h.topRow < first || h.bottomRow > last) kept.regions[kept.count++] = h;
  }
  z = kept;
}

void GotoRowCol(int row, int column) { rt::GotoXY(column, row); }

void ClearToEol() { rt::ClrEol(); }

int CursorRow() { return rt::WhereY(); }
int CursorColumn() { return rt::WhereX(); }

void WriteCentred(std::string_view text) {
  const int target = (78 - int(text.size())) / 2;
  const int skip = target - CursorColumn();
  if (skip > 7 && g.modes.fullScreen && g.modes.cursorAddressing) {
    GotoRowCol(CursorRow(), target);
  } else if (skip > 0) {
    Write(std::string(size_t(skip), ' '));
  }
  Write(text);
}

void WriteCentredLine(std::string_view text) {
  WriteCentred(text);
  WriteLine();
}

void EnterPause() {
  Write("Press [");
  PushColour(10);
  Write("ENTER");
  PopColour();
  Write("]:");
  for (;;) {
    const Action a = ReadAction();
    if (a.code == kActEnter || a.code == kActClick) break;
  }
  WriteLine();
}

void CancelLine() {
  PushColour(8);
  const int row = CursorRow();
  door::AddHotRegionRect(CurrentZones(), kZoneCancel, uint16_t(row), 30, uint16_t(row), 50, "", "Press F1 to Cancel");
  WriteCentredLine(" Press F1 to Cancel ");
  PopColour();
}

namespace {

// The choice bar over two items, the first one preselected; the result is
// the chosen item's hot letter (its first character).
char ChoiceBar(std::string_view first, std::string_view second) {
  const std::string_view items[2] = {first, second};
  const std::string hot = {first[0], second[0]};
  if (!g.modes.fullScreen) {
    Write(std::string("(") + hot[0] + "/" + hot[1] + ") ");
    for (;;) {
      const char up = char(std::toupper(NextKey().ch));
      if (up == hot[0] || up == hot[1]) return up;
    }
  }
  ZoneScope scope;
  const int row = CursorRow();
  int col[2];
  {
    StoppableDrawing drawing(hot);
    PushColour(11);
    Write(" ");
    for (int i = 0; i < 2; ++i) {
      if (i > 0) Write("  ");
      col[i] = CursorColumn();
      door::AddHotRegionRect(scope.zones(), uint16_t(i + 1), uint16_t(row), uint16_t(col[i]), uint16_t(row),
                             uint16_t(col[i] + items[i].size() - 1), items[i].substr(0, 1), items[i]);
      PushColour(8);
      Write(items[i].substr(0, 1));
      PopColour();
      Write(items[i].substr(1));
    }
    PopColour();
  }
  // The cell after the last item's highlight.
  const int endCol = col[1] + int(items[1].size()) + 1;
  auto show = [&](int i, bool lit) {
    GotoRowCol(row, col[i] - 1);
    if (lit) {
      PushColour(2);
      Write(" " + std::string(items[i]) + " ");
      PopColour();
    } else {
      PushColour(11);
      Write(" ");
      PushColour(8);
      Write(items[i].substr(0, 1));
      PopColour();
      Write(items[i].substr(1));
      PopColour();
      // The blank after the last item is outside the bar.
      if (i == 0) PushColour(11);
      Write(" ");
      if (i == 0) PopColour();
    }
    GotoRowCol(row, endCol);
  };
  int current = 0;
  show(current, true);
  for (;;) {
    const Action a = ReadAction();
    int chosen = -1;
    if (a.code == kActDone || a.rightButton()) return 'N';
    const char up = char(std::toupper(a.ch));
    if (a.code == kActChar && (up == hot[0] || up == hot[1]))
      chosen = up == hot[0] ? 0 : 1;
    else if (a.code == kActClick && (a.zone == 1 || a.zone == 2))
      chosen = a.zone - 1;
    else if (a.code == kActEnter)
      chosen = current;
    if (chosen >= 0) return hot[size_t(chosen)];
    // Two items: previous and next are the other one.
    const bool move = a.code == kActLeft || a.code == kActBackspace || a.code == kActRight ||
                      (a.code == kActChar && a.ch == ' ');
    if (move) {
      show(current, false);
      current = 1 - current;
      show(current, true);
    }
  }
}

}  // namespace

char YesNoChoice() { return ChoiceBar("Yes", "No"); }
char NoYesChoice() { return ChoiceBar("No", "Yes"); }

// ---- keys ----

KeyEvent NextKey() {
  g.suppressed = false;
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
  if (!g.modes.fullScreen && !key.click) key.ch &= 0x7F;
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
    if (!g.modes.fullScreen) return a;
    const KeyEvent second = NextKey();
    a.code = second.click ? uint8_t(kActInvalid) : TwoKeyAction(Letter(ch), second.ch);
    if (a.code == kActInvalid) Beep();
  } else if (ch == kEsc && key.remote) {
    a.code = RemoteEscape();
  } else {
    a.code = ControlAction(ch);
  }
  if (!g.modes.fullScreen && a.code != kActChar && a.code != kActBackspace && a.code != kActEnter)
    a.code = kActInvalid;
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

// ---- zones ----

door::HotRegionList& CurrentZones() { return g.zones ? *g.zones : g.ownZones; }

door::HotRegionList* SetCurrentZones(door::HotRegionList* list) {
  door::HotRegionList* old = &CurrentZones();
  g.zones = list;
  return old;
}

ZoneScope::ZoneScope() : copy_(CurrentZones()), saved_(SetCurrentZones(&copy_)) {}
ZoneScope::~ZoneScope() { SetCurrentZones(saved_); }

uint8_t& LastFormAction() { return g.lastFormAction; }
bool& InsertMode() { return g.insertMode; }

// ---- start-up and the local exit ----

void ScreenStart() {
  g = State{};
  ConsoleOutputHooks();
  g.remote = RemoteInput{HostHasKey, HostKey};

  // /D or /B on the command line; the last one counts.
  bool chosen = false;
  for (int i = 1; i <= rt::ParamCount(); ++i) {
    const std::string arg = rt::ParamStr(i);
    if (arg.size() != 2 || (arg[0] != '/' && arg[0] != '-')) continue;
    const char letter = char(std::toupper(uint8_t(arg[1])));
    if (letter == 'D' || letter == 'B') {
      g.direct = letter == 'D';
      chosen = true;
    }
  }
  if (!chosen && door::HostServicePresent()) {
    const pc::FarPtr block = door::HostGetInfoBlock();
    if (!block.IsNull()) {
      pc::Machine& m = pc::M();
      g.direct = m.PeekByte(pc::FarPtr{block.seg, uint16_t(block.off + 0x0D)}) != 0 &&
                 m.PeekByte(pc::FarPtr{block.seg, uint16_t(block.off + 0x0A)}) == 0;
    }
  }
  rt::SetDirectVideo(g.direct);

  g_breakHook.Install(0x1B, [](pc::Regs&) {});
  g_ctrlCHook.Install(0x23, [](pc::Regs&) {});
  if (rt::ProgramRunning()) rt::AddExitProc([] {
      g_breakHook.Remove();
      g_ctrlCHook.Remove();
    });

  g.colour = ColourOf(1);
  PushColour(1);
}

bool DirectScreenWrites() { return g.direct; }

void LocalExit() {
  const bool mono = pc::bios::GetMode().mode == pc::bios::kModeMonochrome;
  const uint16_t shape = mono ? pc::bios::kMonoCursor : pc::bios::kColourCursor;
  pc::bios::SetCursorShape(uint8_t(shape >> 8), uint8_t(shape & 0xFF));
  if (bbs::NodeFileOpen()) {
    bbs::NodeRecord& node = bbs::NodeBuffer();
    bbs::ReadNodeRecord(node, bbs::ThisNode());
    const uint8_t activity = node.Get(bbs::node::activity);
    if (activity >= 1 && activity <= 49) node.Set(bbs::node::activity, 0);
    bbs::WriteNodeRecord(node, bbs::ThisNode());
  }
  SetColour(1);
  bbs::CloseBbsFiles();
  ClearRows(25);
  rt::Halt(0);
}

}  // namespace install
