#include "pc/host/terminal/sysop_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "pc/bios/bios.h"
#include "pc/bios/cp437.h"
#include "pc/host/lines/hangup.h"
#include "pc/host/terminal/keys.h"
#include "pc/host/terminal/render.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

// Last: curses defines macros that would clash with names above.
#include <curses.h>

namespace pc::host {

namespace {

// Redraws at most this often (about 50 a second).
constexpr uint64_t kDrawGap = kPitHz / 50;
// A lone ESC (or an unfinished sequence) counts as typed after this.
constexpr uint64_t kEscWait = kPitHz / 20;
// Keys typed or pasted faster than the program reads them wait here, past
// the BIOS buffer's 15. Beyond this many the terminal is not read until
// the program catches up: the rest waits in the terminal's own buffer.
constexpr size_t kBacklogLimit = 4096;

// Presses, releases and every move of the pointer (1003: a driver always
// knows where the pointer is, buttons down or not), in SGR form (1006).
constexpr const char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr const char kMouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// ---- what the signal handlers and the emergency restore share ------------
// Only async-signal-safe calls touch these.

volatile sig_atomic_t g_winch = 0;
volatile sig_atomic_t g_active = 0;  // the terminal is in our modes
int g_pipe[2] = {-1, -1};
int g_ttyFd = -1;
struct termios g_savedModes;
char g_reset[256];
size_t g_resetLen = 0;

struct sigaction g_previousWinch;
bool g_handlersSet = false;

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;
    p += k;
    n -= size_t(k);
  }
}

// Puts the terminal back as it was, from anywhere (a signal handler, an
// abort): colours, cursor and mouse off in one write, then the modes.
void EmergencyRestore() {
  if (!g_active) return;
  std::atomic_signal_fence(std::memory_order_acquire);
  g_active = 0;
  WriteAll(g_ttyFd, g_reset, g_resetLen);
  tcsetattr(g_ttyFd, TCSADRAIN, &g_savedModes);
}

// The signals that end a program are the machine's (pc/host/lines/hangup.h),
// which restores this terminal through EmergencyRestore when it must end at
// once; here only the terminal's size changes.
void OnWinch(int) {
  int saved = errno;
  g_winch = 1;
  if (g_pipe[1] >= 0) {
    char c = 0;
    [[maybe_unused]] ssize_t k = ::write(g_pipe[1], &c, 1);
  }
  errno = saved;
}

void SetHandlers() {
  if (g_handlersSet) return;
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = OnWinch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &g_previousWinch);
  g_handlersSet = true;
}

void RestoreHandlers() {
  if (!g_handlersSet) return;
  struct sigaction cur {};
  sigaction(SIGWINCH, nullptr, &cur);
  // Someone who set a handler after us keeps it.
  if (cur.sa_handler == OnWinch) sigaction(SIGWINCH, &g_previousWinch, nullptr);
  g_handlersSet = false;
}

void InstallLastResorts() {
  static bool done = false;
  if (done) return;
  done = true;
  AddTerminalRestore(EmergencyRestore);
  static std::terminate_handler previous = std::set_terminate([] {
    EmergencyRestore();
    if (previous) previous();
    std::abort();
  });
}

// ---- descriptors -----------------------------------------------------------

bool SameFile(int a, int b) {
  struct stat sa {
  }, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsControllingTerminal(int fd) {
  pid_t sid = 0;
  return isatty(fd) && ioctl(fd, TIOCGSID, &sid) == 0 && sid == getsid(0);
}

// Whether two descriptors reach the same terminal (/dev/tty stands for the
// controlling terminal, whatever its name).
bool SameTerminal(int a, int b) {
  if (!isatty(a) || !isatty(b)) return false;
  bool ca = IsControllingTerminal(a), cb = IsControllingTerminal(b);
  if (ca || cb) return ca && cb;
  struct stat sa {
  }, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_rdev == sb.st_rdev;
}

// Before any line is open: standard error is the caller's line when it is
// one bidirectional connection with standard input and output (a socket or
// a terminal that is not the controlling one), as a BBS hands it over.
bool StderrLooksLikeTheLine() {
  if (!SameFile(0, 2) || !SameFile(1, 2)) return false;
  struct stat st {};
  if (fstat(2, &st) != 0 || S_ISREG(st.st_mode)) return false;
  return !IsControllingTerminal(2);
}

// The terminal the sysop's screen goes to ("" for none). KRPC_CONSOLE
// names one ("tty" the controlling terminal); unset, the controlling
// terminal when the program was started at it (standard input or output is
// that terminal), else the terminal on standard input and output when there
// is one (the screen of a program run in local mode on a terminal of its
// own; a caller's line found there later takes it back). A program a BBS
// starts with its standard streams elsewhere is headless, so that doors
// never draw over the BBS's own screen or each other's.
std::string DefaultScreen(const std::string& want) {
  if (want == "none") return "";
  if (want == "tty") return "/dev/tty";
  if (!want.empty()) return want;
  if (IsControllingTerminal(0) || IsControllingTerminal(1)) return "/dev/tty";
  if (isatty(0) && isatty(1) && SameTerminal(0, 1))
    if (const char* name = ttyname(0)) return name;
  return "";
}

std::string Utf8Of(std::string_view cp437) {
  std::string out;
  for (char c : cp437) bios::AppendCp437AsUtf8(uint8_t(c), out);
  return out;
}

// ---- the console -----------------------------------------------------------

class SysopConsole;
std::map<const Machine*, SysopConsole*>& Registry() {
  static std::map<const Machine*, SysopConsole*> r;
  return r;
}

class SysopConsole {
 public:
  SysopConsole(Machine& m, bios::Bios& b);
  ~SysopConsole();
  SysopView view() const { return view_; }
  void LineUses(int fd);
  // Why the sysop sees nothing (empty when a terminal shows the screen);
  // takes a terminal that is waiting to be taken.
  std::string Problem();

 private:
  void Work();
  void DrawNow();
  // Takes the terminal; when that fails, problem_ says why, and with
  // `report` also standard error.
  bool Start(bool report);
  void Warn(const std::string& what) const;
  void Stop();
  void GoHeadless();
  bool Dirty() const;
  void Draw();
  void OnInput(short revents);
  void OnSignalPipe();
  void Deliver(const std::vector<TermEvent>& events);
  void FeedKeyboard();
  void WatchInput();
  void Output(const char* s);
  void SetEcho();

  Machine& m_;
  bios::Bios& bios_;
  SysopView view_ = SysopView::kHeadless;
  int fd_ = -1;
  SCREEN* screen_ = nullptr;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  TermCaps caps_;
  KeyDecoder decoder_;
  std::deque<bios::Key> backlog_;
  bool inputPaused_ = false;
  bool stderrIsLine_ = false;
  std::string path_;     // the terminal's name
  std::string problem_;  // why there is no screen
  uint64_t startGen_ = 0;
  uint64_t drawnGen_ = 0, drawnMouse_ = 0, drawnBells_ = 0;
  uint64_t lastDraw_ = 0;
  bool resized_ = false;
  int cursorMode_ = -1;
  Registration work_, input_, signals_, redraw_, escTimer_, beforeChild_;
};

SysopConsole::SysopConsole(Machine& m, bios::Bios& b) : m_(m), bios_(b) {
  Registry()[&m] = this;
  stderrIsLine_ = StderrLooksLikeTheLine();
  std::string want = m.Setting("KRPC_CONSOLE").value_or("");
  path_ = DefaultScreen(want);
  if (path_.empty()) {
    problem_ = want == "none" ? "KRPC_CONSOLE is none" : "standard input and output are not a terminal";
    GoHeadless();
    return;
  }
  fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    problem_ = "cannot open " + path_ + " (" + std::strerror(errno) + ")";
  } else if (!isatty(fd_)) {
    problem_ = path_ + " is not a terminal";
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    if (!want.empty() && want != "tty") Warn("KRPC_CONSOLE: " + problem_);
    GoHeadless();
    return;
  }
  // Shown once a program draws or reads a key.
  view_ = SysopView::kWaiting;
  startGen_ = bios_.screen().generation();
  bios_.mouse().SetPresent(true);
  work_ = m.AddSafePointWork([this] { Work(); });
  beforeChild_ = m.AddBeforeChildWork([this] { DrawNow(); });
}

SysopConsole::~SysopConsole() {
  Stop();
  work_.Reset();
  beforeChild_.Reset();
  if (fd_ >= 0) ::close(fd_);
  Registry().erase(&m_);
}

void SysopConsole::SetEcho() {
  if (stderrIsLine_) {
    rt::SetConsoleLineSink(m_, nullptr);
    return;
  }
  rt::SetConsoleLineSink(m_, [](std::string_view line) {
    std::string text = Utf8Of(line);
    text.push_back('\n');
    WriteAll(2, text.data(), text.size());
  });
}

void SysopConsole::Warn(const std::string& what) const {
  if (stderrIsLine_) return;
  const std::string line = what + "; the screen is not shown\n";
  WriteAll(2, line.data(), line.size());
}

std::string SysopConsole::Problem() {
  if (view_ == SysopView::kWaiting && !Start(false)) {
    ::close(fd_);
    fd_ = -1;
    GoHeadless();
  }
  if (view_ != SysopView::kHeadless) return "";
  // Asked by a program that runs on this console alone: no caller's line
  // will run over standard error, so what it says goes there (a door that
  // `su -c` starts on a terminal it cannot open has its three descriptors
  // there, as a BBS hands over a caller's line).
  if (stderrIsLine_) {
    stderrIsLine_ = false;
    SetEcho();
  }
  return problem_.empty() ? "no terminal" : problem_;
}

void SysopConsole::GoHeadless() {
  view_ = SysopView::kHeadless;
  work_.Reset();
  bios_.mouse().SetPresent(false);
  SetEcho();
}

void SysopConsole::LineUses(int fd) {
  if (fd < 0) return;
  if (SameFile(fd, 2)) {
    stderrIsLine_ = true;
    if (view_ == SysopView::kHeadless) SetEcho();
  }
  if (view_ != SysopView::kHeadless && fd_ >= 0 && SameTerminal(fd, fd_)) {
    Stop();
    ::close(fd_);
    fd_ = -1;
    problem_ = "the caller's line runs over " + path_;
    GoHeadless();
  }
}

void SysopConsole::Work() {
  if (view_ == SysopView::kWaiting) {
    if (bios_.screen().generation() == startGen_ && bios_.keyboard().requests() == 0) return;
    if (!Start(true)) {
      ::close(fd_);
      fd_ = -1;
      GoHeadless();
    }
    return;
  }
  if (view_ != SysopView::kTerminal) return;
  FeedKeyboard();
  if (!Dirty()) return;
  uint64_t now = m_.clock().Now();
  if (now - lastDraw_ >= kDrawGap) {
    Draw();
  } else if (!redraw_) {
    redraw_ = m_.ScheduleAt(lastDraw_ + kDrawGap, [this] {
      redraw_ = Registration();
      if (view_ == SysopView::kTerminal && Dirty()) Draw();
    });
  }
}

// Everything drawn so far, at once: the program is about to wait on a
// child, and a redraw held back for the rate limit would wait with it.
void SysopConsole::DrawNow() {
  if (view_ == SysopView::kWaiting) Work();
  if (view_ != SysopView::kTerminal || !Dirty()) return;
  redraw_.Reset();
  Draw();
}

void SysopConsole::Output(const char* s) {
  if (out_) std::fflush(out_);
  WriteAll(fd_, s, std::strlen(s));
}

bool SysopConsole::Start(bool report) {
  const auto fail = [&](std::string why) {
    problem_ = std::move(why);
    if (report) Warn(problem_);
    return false;
  };
  // ncurses needs the terminal's type; a BBS or systemd often starts a
  // program without one.
  const char* term = std::getenv("TERM");
  if (!term || !*term) return fail("TERM is not set (the type of terminal " + path_ + ")");
  std::setlocale(LC_CTYPE, "");
  caps_.unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (tcgetattr(fd_, &g_savedModes) != 0) return fail("cannot use " + path_ + " (" + std::strerror(errno) + ")");
  g_ttyFd = fd_;
  int outFd = ::dup(fd_), inFd = ::dup(fd_);
  out_ = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
  in_ = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
  // Our SIGWINCH handler first, so ncurses leaves resizing to us.
  SetHandlers();
  if (out_ && in_) screen_ = newterm(nullptr, out_, in_);
  if (!screen_) {
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
    out_ = in_ = nullptr;
    RestoreHandlers();
    return fail("TERM=" + std::string(term) + " is a terminal type this system does not know");
  }
  set_term(screen_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  if (has_colors()) start_color();
  caps_.colours = has_colors() ? COLORS : 0;
  const char* blink = tigetstr("blink");
  caps_.canBlink = blink && blink != reinterpret_cast<char*>(-1);

  // The first refresh switches to the alternate screen; go back at once, so
  // the last screen stays on the terminal when the program ends, as on DOS.
  refresh();
  if (const char* rm = tigetstr("rmcup"); rm && rm != reinterpret_cast<char*>(-1)) Output(rm);
  clearok(curscr, TRUE);
  Output(kMouseOn);

  for (const TerminalKey& k : TerminalKeyTable()) {
    if (!k.capability) continue;
    const char* s = tigetstr(k.capability);
    if (s && s != reinterpret_cast<char*>(-1)) decoder_.AddSequence(s, k.key);
  }

  // What an emergency writes: mouse off, colours and cursor back.
  std::string reset = kMouseOff;
  for (const char* cap : {"sgr0", "cnorm"})
    if (const char* s = tigetstr(cap); s && s != reinterpret_cast<char*>(-1)) reset += s;
  reset += "\r\n";
  g_resetLen = std::min(reset.size(), sizeof g_reset);
  std::memcpy(g_reset, reset.data(), g_resetLen);
  // The modes and the reset text are complete before a handler may use them.
  std::atomic_signal_fence(std::memory_order_release);
  g_active = 1;
  InstallLastResorts();

  WatchInput();
  if (g_pipe[0] >= 0) signals_ = m_.WatchFd(g_pipe[0], POLLIN, [this](short) { OnSignalPipe(); });
  view_ = SysopView::kTerminal;
  resized_ = true;
  Draw();
  return true;
}

void SysopConsole::Stop() {
  if (view_ != SysopView::kTerminal) return;
  redraw_.Reset();
  escTimer_.Reset();
  input_.Reset();
  inputPaused_ = false;
  signals_.Reset();
  if (Dirty() && g_active) Draw();
  // The cursor goes below the last row in use, so what the program wrote
  // stays readable after it.
  const bios::Screen& s = bios_.screen();
  int last = -1;
  for (int r = 0; r < bios::kRows; ++r)
    for (int c = 0; c < bios::kColumns; ++c) {
      bios::Cell cell = s.At(r, c);
      bool blank = (cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF) && (cell.attr & 0x70) == 0;
      if (!blank) last = r;
    }
  int below = last + 1;
  if (g_active) {
    Output(kMouseOff);
    curs_set(1);
    move(std::min(below, LINES - 1), 0);
    refresh();
    endwin();
    char buf[32];
    if (below < LINES) {
      std::snprintf(buf, sizeof buf, "\x1b[%d;1H", below + 1);
    } else {
      std::snprintf(buf, sizeof buf, "\x1b[%d;1H\r\n", LINES);
    }
    Output(buf);
    tcsetattr(fd_, TCSADRAIN, &g_savedModes);
    g_active = 0;
  }
  delscreen(screen_);
  screen_ = nullptr;
  std::fclose(out_);
  std::fclose(in_);
  out_ = in_ = nullptr;
  RestoreHandlers();
  view_ = SysopView::kHeadless;
}

bool SysopConsole::Dirty() const {
  return resized_ || bios_.screen().generation() != drawnGen_ || bios_.mouse().generation() != drawnMouse_ ||
         bios_.screen().bells() != drawnBells_;
}

void SysopConsole::Draw() {
  const bios::Screen& s = bios_.screen();
  const bios::MouseDriver& mouse = bios_.mouse();
  lastDraw_ = m_.clock().Now();
  drawnGen_ = s.generation();
  drawnMouse_ = mouse.generation();
  resized_ = false;
  if (s.bells() != drawnBells_) {
    drawnBells_ = s.bells();
    beep();
  }
  if (LINES < bios::kRows || COLS < bios::kColumns) {
    erase();
    char notice[80];
    std::snprintf(notice, sizeof notice, "terminal is %d%s%d; 80%s25 needed", COLS, caps_.unicode ? "\u00d7" : "x",
                  LINES, caps_.unicode ? "\u00d7" : "x");
    mvaddnstr(0, 0, notice, COLS);
    if (cursorMode_ != 0) curs_set(cursorMode_ = 0);
    refresh();
    return;
  }
  const bool mono = s.Monochrome();
  const bool pointer = mouse.PointerVisible();
  const int pointerCol = mouse.Read().x / 8, pointerRow = mouse.Read().y / 8;
  for (int r = 0; r < bios::kRows; ++r) {
    for (int c = 0; c < bios::kColumns; ++c) {
      Look l = LookOf(s.At(r, c), mono, caps_);
      attr_t a = A_NORMAL;
      if (l.bold) a |= A_BOLD;
      if (l.blink) a |= A_BLINK;
      if (pointer && r == pointerRow && c == pointerCol) a |= A_REVERSE;
      int pair = 0;
      if (caps_.colours >= 8) {
        pair = alloc_pair(l.fg, l.bg);
        if (pair < 0) pair = 0;
      } else if (l.bg != 0) {
        a |= A_REVERSE;
      }
      wchar_t w[2] = {wchar_t(l.glyph), 0};
      cchar_t cc;
      setcchar(&cc, w, a, short(pair), nullptr);
      mvadd_wch(r, c, &cc);
    }
  }
  int mode = 0;
  if (!s.CursorHidden() && s.cursorRow() < bios::kRows && s.cursorCol() < bios::kColumns)
    mode = (s.cursorStart() & 0x1F) <= 2 ? 2 : 1;  // a tall cursor is a block
  if (mode != cursorMode_) {
    curs_set(mode);
    cursorMode_ = mode;
  }
  if (mode) move(s.cursorRow(), s.cursorCol());
  refresh();
}

void SysopConsole::WatchInput() {
  input_ = m_.WatchFd(fd_, POLLIN, [this](short ev) { OnInput(ev); });
  inputPaused_ = false;
}

void SysopConsole::Deliver(const std::vector<TermEvent>& events) {
  for (const TermEvent& e : events) {
    if (e.kind == TermEvent::kMouse) {
      bios_.mouse().Report(e.mouse.buttons, e.mouse.col, e.mouse.row);
    } else {
      backlog_.push_back(e.key);
    }
  }
  FeedKeyboard();
  if (backlog_.size() >= kBacklogLimit && !inputPaused_) {
    input_.Reset();
    inputPaused_ = true;
  }
}

// A paste is typed in order as the BIOS buffer makes room, at the program's
// pace, whatever its length; nothing is lost to the full buffer.
void SysopConsole::FeedKeyboard() {
  while (!backlog_.empty() && bios_.keyboard().Type(backlog_.front())) backlog_.pop_front();
  if (inputPaused_ && backlog_.size() < kBacklogLimit / 2 && g_active) WatchInput();
}

void SysopConsole::OnInput(short revents) {
  char buf[256];
  ssize_t n = 0;
  if (revents & POLLIN) n = ::read(fd_, buf, sizeof buf);
  if (n <= 0) {
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The terminal went away (hung up): nothing left to show it on.
    g_active = 0;
    input_.Reset();
    return;
  }
  Deliver(decoder_.Feed(std::string_view(buf, size_t(n))));
  escTimer_.Reset();
  if (decoder_.Waiting())
    escTimer_ = m_.ScheduleAt(m_.clock().Now() + kEscWait, [this] {
      escTimer_ = Registration();
      Deliver(decoder_.Flush());
    });
}

void SysopConsole::OnSignalPipe() {
  char buf[16];
  while (::read(g_pipe[0], buf, sizeof buf) > 0) {
  }
  if (g_winch) {
    g_winch = 0;
    struct winsize ws {};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
    clearok(curscr, TRUE);
    resized_ = true;
  }
}

}  // namespace

void AttachSysopConsole(Machine& m) {
  bios::Bios* b = bios::FindBios(m);
  if (!b) return;
  SysopConsole& console = m.Own(std::make_unique<SysopConsole>(m, *b));
  m.SetLocalConsoleCheck([&console] { return console.Problem(); });
}

SysopView CurrentSysopView() {
  if (!HasMachine()) return SysopView::kHeadless;
  auto it = Registry().find(&M());
  return it == Registry().end() ? SysopView::kHeadless : it->second->view();
}

void CallersLineUses(int fd) {
  if (!HasMachine()) return;
  auto it = Registry().find(&M());
  if (it != Registry().end()) it->second->LineUses(fd);
}

}  // namespace pc::host
