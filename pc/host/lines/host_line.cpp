#include "pc/host/lines/host_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pc/host/lines/hangup.h"
#include "pc/host/lines/inherited.h"
#include "pc/host/lines/notice.h"

namespace pc::host {

namespace {

constexpr size_t kRxHigh = 64 * 1024;
constexpr size_t kTxLimit = 64 * 1024;
constexpr size_t kDeviceTxLimit = 512;  // the device's own buffer sets the pace
constexpr int kConnectTimeoutMs = 30000;
constexpr int kFinalFlushMs = 2000;
constexpr uint64_t kModemPollUnits = kPitHz / 100;
// A serial device's carrier changes wake nobody: a waiting machine looks at
// the modem lines this often.
constexpr uint64_t kModemWatchUnits = kPitHz / 4;

HostLine* g_stdioOwner = nullptr;
std::function<void(int)> g_fdHandler;

// Standard input's terminal modes and the descriptors' flags, put back
// however the process ends (also from a signal handler: async-signal-safe
// calls only).
termios g_exitTio;
volatile sig_atomic_t g_exitTioValid = 0;
volatile sig_atomic_t g_exitInFlags = -1, g_exitOutFlags = -1;
void RestoreStdioAtExit() {
  if (g_exitTioValid) {
    std::atomic_signal_fence(std::memory_order_acquire);
    tcsetattr(0, TCSANOW, &g_exitTio);
  }
  if (g_exitOutFlags >= 0) fcntl(1, F_SETFL, int(g_exitOutFlags));
  if (g_exitInFlags >= 0) fcntl(0, F_SETFL, int(g_exitInFlags));
}

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

int SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

void MakeRaw(int fd) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

speed_t NearestSpeed(uint32_t bps) {
  static const std::pair<uint32_t, speed_t> kSpeeds[] = {
      {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},      {200, B200},
      {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},    {4800, B4800},
      {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  speed_t best = B9600;
  uint32_t bestDiff = ~0u;
  for (auto [n, s] : kSpeeds) {
    uint32_t d = n > bps ? n - bps : bps - n;
    if (d < bestDiff) {
      bestDiff = d;
      best = s;
    }
  }
  return best;
}

}  // namespace

bool StdioCarriesLine() { return g_stdioOwner != nullptr; }
void SetLineDescriptorHandler(std::function<void(int)> fn) { g_fdHandler = std::move(fn); }

HostLine::HostLine(Machine& m, std::string name, const LineSpec& spec) : m_(m), name_(std::move(name)), spec_(spec) {
  InstallHangupHandler();
  Setup();
}

HostLine::~HostLine() {
  modemWatch_.Reset();
  rxWatch_.Reset();
  txWatch_.Reset();
  if (state_ == State::kActive && !Gone()) Flush(kFinalFlushMs);
  if (state_ == State::kActive) NoteLineOpen(false);
  RestoreStdio();
  if (listenFd_ >= 0) close(listenFd_);
  if (spec_.kind != LineSpec::Kind::kStdio && spec_.kind != LineSpec::Kind::kFd && in_ >= 0) close(in_);
}

void HostLine::Problem(const std::string& what) {
  Notice(m_, name_ + ": " + what);
  refused_ = true;
  carrier_ = false;
  state_ = State::kDone;
}

size_t HostLine::TxLimit() const { return spec_.kind == LineSpec::Kind::kDevice ? kDeviceTxLimit : kTxLimit; }

// Without a carrier the wire takes whatever comes at once: nobody is there
// to pace it for.
bool HostLine::Paced() const {
  return spec_.kind != LineSpec::Kind::kDevice && spec_.timing.value_or(false) && !Gone();
}

// The caller is gone (the line closed, or the BBS signalled a hang-up):
// output is thrown away, as a UART sends it into a line with nobody on it.
bool HostLine::Gone() const { return !carrier_ || HangupSignalled(); }

// ---- creation ----------------------------------------------------------------

void HostLine::Setup() {
  switch (spec_.kind) {
    case LineSpec::Kind::kStdio:
      in_ = 0;
      out_ = 1;
      carrier_ = true;
      return;
    case LineSpec::Kind::kFd:
      if (std::string why = InheritedDescriptorProblem(spec_.fd); !why.empty()) return Problem(why);
      in_ = out_ = spec_.fd;
      carrier_ = true;
      return;
    case LineSpec::Kind::kConnect:
      return;  // connects when the port is opened
    case LineSpec::Kind::kListen: {
      addrinfo hints{}, *res = nullptr;
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
      if (int rc = getaddrinfo(spec_.host.c_str(), spec_.port.c_str(), &hints, &res); rc != 0)
        return Problem("cannot listen on " + spec_.host + ":" + spec_.port + ": " + gai_strerror(rc));
      int fd = socket(res->ai_family, res->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      int one = 1;
      if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      if (fd < 0 || bind(fd, res->ai_addr, res->ai_addrlen) != 0 || listen(fd, 1) != 0) {
        std::string err = std::strerror(errno);
        if (fd >= 0) close(fd);
        freeaddrinfo(res);
        return Problem("cannot listen on " + spec_.host + ":" + spec_.port + ": " + err);
      }
      freeaddrinfo(res);
      sockaddr_storage sa{};
      socklen_t len = sizeof sa;
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
      boundPort_ = ntohs(sa.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port
                                                  : reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
      listenFd_ = fd;
      return;
    }
    case LineSpec::Kind::kPty: {
      int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        if (fd >= 0) close(fd);
        return Problem(std::string("cannot create a pseudo-terminal: ") + std::strerror(errno));
      }
      const char* slave = ptsname(fd);
      ptyName_ = slave ? slave : "";
      MakeRaw(fd);  // the pair shares one set of modes
      in_ = out_ = fd;
      carrier_ = true;
      Notice(m_, name_ + ": pseudo-terminal " + ptyName_);
      return;
    }
    case LineSpec::Kind::kDevice: {
      int fd = open(spec_.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return Problem("cannot open " + spec_.path + ": " + std::strerror(errno));
      termios t;
      if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;      // carrier is read, not obeyed; no SIGHUP from it
        t.c_cflag &= ~(HUPCL | CRTSCTS);  // DTR stays up at exit; the driver does flow control
        cfsetspeed(&t, B9600);
        tcsetattr(fd, TCSANOW, &t);
      }
      in_ = out_ = fd;
      carrier_ = true;
      return;
    }
  }
}

// ---- opening -----------------------------------------------------------------

void HostLine::Activate() {
  if (state_ != State::kIdle) return;
  signal(SIGPIPE, SIG_IGN);  // a closed peer is an error return, not a signal
  if (spec_.kind == LineSpec::Kind::kStdio && !g_stdioOwner) Announce();  // before the modes change
  switch (spec_.kind) {
    case LineSpec::Kind::kStdio:
      if (g_stdioOwner) return Problem("standard input/output already carries another port");
      g_stdioOwner = this;
      stdioTaken_ = true;
      AddTerminalRestore(RestoreStdioAtExit);
      // Both flags first: 0 and 1 often share one open file description.
      savedInFlags_ = fcntl(0, F_GETFL);
      savedOutFlags_ = fcntl(1, F_GETFL);
      g_exitInFlags = savedInFlags_;
      g_exitOutFlags = savedOutFlags_;
      if (isatty(0) && tcgetattr(0, &savedTio_) == 0) {
        tioSaved_ = true;
        g_exitTio = savedTio_;
        // The modes are complete before a handler may use them.
        std::atomic_signal_fence(std::memory_order_release);
        g_exitTioValid = 1;
        MakeRaw(0);
      }
      SetNonBlocking(0);
      SetNonBlocking(1);
      socket_ = IsSocket(0);
      break;
    case LineSpec::Kind::kFd:
      savedInFlags_ = SetNonBlocking(in_);
      socket_ = IsSocket(in_);
      break;
    case LineSpec::Kind::kListen:
      if (!WaitForCaller()) return;
      break;
    case LineSpec::Kind::kConnect:
      if (!ConnectOut()) return;
      break;
    case LineSpec::Kind::kPty:
    case LineSpec::Kind::kDevice:
      break;
  }
  state_ = State::kActive;
  NoteLineOpen(true);
  if (spec_.kind == LineSpec::Kind::kDevice) WatchModem();
  if (spec_.telnet) StartTelnet();
  Announce();
  UpdateWatches();
}

bool HostLine::WaitForCaller() {
  if (listenFd_ < 0) return false;
  // Said once a signal can end the wait: whoever reads it may signal.
  InterruptibleWait wait;
  Notice(m_, name_ + ": waiting for a caller on " + spec_.host + ":" + std::to_string(boundPort_));
  for (;;) {
    if (wait.TerminationPending()) {
      Problem("no caller");
      return false;
    }
    pollfd p{listenFd_, POLLIN, 0};
    int n = poll(&p, 1, 250);
    if (n < 0 && errno != EINTR) {
      Problem(std::string("waiting for a caller: ") + std::strerror(errno));
      return false;
    }
    if (n <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    close(listenFd_);
    listenFd_ = -1;
    AdoptSocket(fd);
    return true;
  }
}

void HostLine::AdoptSocket(int fd) {
  // Keys and screens go out at once, not batched.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  in_ = out_ = fd;
  socket_ = true;
  carrier_ = true;
}

bool HostLine::ConnectOut() {
  std::string where = spec_.host + ":" + spec_.port;
  addrinfo hints{}, *res = nullptr;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  if (int rc = getaddrinfo(spec_.host.c_str(), spec_.port.c_str(), &hints, &res); rc != 0) {
    Problem("cannot connect to " + where + ": " + gai_strerror(rc));
    return false;
  }
  int fd = socket(res->ai_family, res->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int err = fd < 0 ? errno : 0;
  if (fd >= 0 && connect(fd, res->ai_addr, res->ai_addrlen) != 0) err = errno;
  freeaddrinfo(res);
  if (err == EINPROGRESS) {
    InterruptibleWait wait;
    err = ETIMEDOUT;
    for (int waited = 0; waited < kConnectTimeoutMs && !wait.TerminationPending(); waited += 250) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 250) > 0) {
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        break;
      }
    }
  }
  if (err != 0) {
    if (fd >= 0) close(fd);
    Problem("cannot connect to " + where + ": " + std::strerror(err));
    return false;
  }
  AdoptSocket(fd);
  return true;
}

void HostLine::WatchModem() {
  modemWatch_ = m_.ScheduleAt(m_.clock().Now() + kModemWatchUnits, [this] {
    if (state_ == State::kActive) WatchModem();
  });
}

void HostLine::Announce() {
  if (announced_ || !g_fdHandler) return;
  announced_ = true;
  if (in_ >= 0) g_fdHandler(in_);
  if (out_ >= 0 && out_ != in_) g_fdHandler(out_);
}

// A connection whose telnet a BBS has negotiated gets no offer of ours: it
// would reach the caller as junk through a BBS that passes bytes through.
void HostLine::StartTelnet() {
  if (spec_.telnetNegotiated)
    telnet_.AssumeNegotiated();
  else
    txq_ += telnet_.Offer();
}

// ---- moving bytes ----------------------------------------------------------------

void HostLine::UpdateWatches() {
  bool live = state_ == State::kActive && carrier_;
  bool wantRx = live && in_ >= 0;
  bool wantTx = live && out_ >= 0 && !txq_.empty();
  // Input stops being read while much of it waits, but the end of the
  // connection is still seen at once, however much is queued.
  if (rxq_.size() >= kRxHigh)
    rxFull_ = true;
  else if (rxq_.size() <= kRxHigh / 2)
    rxFull_ = false;
  if (rxWatch_ && (!wantRx || rxWatchFull_ != rxFull_)) rxWatch_.Reset();
  if (wantRx && !rxWatch_) {
    rxWatchFull_ = rxFull_;
    if (rxFull_) {
      rxWatch_ = m_.WatchFd(in_, POLLRDHUP, [this](short ev) {
        if (ev & (POLLHUP | POLLRDHUP | POLLERR)) Lost();
      });
    } else {
      rxWatch_ = m_.WatchFd(in_, POLLIN, [this](short) { OnReadable(); });
    }
  }
  if (wantTx && !txWatch_) {
    txWatch_ = m_.WatchFd(out_, POLLOUT, [this](short) {
      Flush(0);
      UpdateWatches();
    });
  } else if (!wantTx && txWatch_) {
    txWatch_.Reset();
  }
}

void HostLine::OnReadable() {
  uint8_t buf[4096];
  ssize_t n = read(in_, buf, sizeof buf);
  if (n > 0) {
    std::string reply;
    for (ssize_t i = 0; i < n; ++i) Incoming(buf[i], reply);
    txq_ += reply;
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    Lost();  // end of file, EIO from a pty whose other side closed, a reset
  }
  UpdateWatches();
}

void HostLine::Incoming(uint8_t b, std::string& reply) {
  std::string data;
  if (spec_.telnet)
    telnet_.Decode(b, data, reply);
  else
    data.push_back(char(b));
  for (char c : data) {
    if (!spec_.utf8) {
      rxq_.push_back(uint8_t(c));
    } else if (auto k = utf8in_.Feed(uint8_t(c))) {
      rxq_.push_back(*k);
    }
  }
}

void HostLine::Flush(int waitMs) {
  int waited = 0;
  while (!txq_.empty() && out_ >= 0) {
    ssize_t n = socket_ ? send(out_, txq_.data(), txq_.size(), MSG_NOSIGNAL) : write(out_, txq_.data(), txq_.size());
    if (n > 0) {
      txq_.erase(0, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (waited >= waitMs) return;
      pollfd p{out_, POLLOUT, 0};
      poll(&p, 1, 50);
      waited += 50;
      continue;
    }
    Lost();
    return;
  }
}

void HostLine::Lost() {
  carrier_ = false;
  txq_.clear();
  rxWatch_.Reset();
  txWatch_.Reset();
}

bool HostLine::Transmit(uint8_t byte) {
  if (state_ == State::kIdle) Activate();
  if (state_ != State::kActive || Gone()) {  // nobody there: the byte is gone
    txq_.clear();
    return true;
  }
  if (txq_.size() >= TxLimit()) {
    Flush(0);
    if (txq_.size() >= TxLimit()) return false;
  }
  std::string plain;
  if (spec_.utf8)
    AppendLineByteAsUtf8(byte, m_.callerTextScreen(), plain);
  else
    plain.push_back(char(byte));
  for (char c : plain) {
    if (spec_.telnet)
      telnet_.Encode(uint8_t(c), txq_);
    else
      txq_.push_back(c);
  }
  UpdateWatches();
  return true;
}

std::optional<uint8_t> HostLine::Receive() {
  if (rxq_.empty() || rtsHold_) return std::nullopt;
  uint8_t b = rxq_.front();
  rxq_.pop_front();
  if (rxFull_ && rxq_.size() <= kRxHigh / 2) UpdateWatches();
  return b;
}

// ---- modem lines -------------------------------------------------------------------

void HostLine::SetDtr(bool on) {
  if (on == dtr_) return;
  dtr_ = on;
  if (spec_.kind == LineSpec::Kind::kDevice) {
    int bit = TIOCM_DTR;
    if (in_ >= 0) ioctl(in_, on ? TIOCMBIS : TIOCMBIC, &bit);
    if (on) Activate();
    return;
  }
  if (on)
    Activate();
  else if (state_ == State::kActive)
    HangUp();
}

void HostLine::SetRts(bool on) {
  if (spec_.kind != LineSpec::Kind::kDevice) {
    // No wire to signal on: the far end stops at once, as a modem obeying
    // RTS does. What it sends meanwhile waits here and in the host's
    // buffers.
    rtsHold_ = !on;
    return;
  }
  if (in_ < 0) return;
  int bit = TIOCM_RTS;
  ioctl(in_, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void HostLine::HangUp() {
  if (!Gone()) Flush(1000);
  rxWatch_.Reset();
  txWatch_.Reset();
  if (socket_) shutdown(in_, SHUT_RDWR);
  switch (spec_.kind) {
    case LineSpec::Kind::kStdio:
      RestoreStdio();
      break;
    case LineSpec::Kind::kFd:
    case LineSpec::Kind::kListen:
    case LineSpec::Kind::kConnect:
    case LineSpec::Kind::kPty:  // closing the master hangs up the slave
      if (in_ >= 0) close(in_);
      in_ = out_ = -1;
      break;
    case LineSpec::Kind::kDevice:
      break;
  }
  carrier_ = false;
  state_ = State::kDone;
  modemWatch_.Reset();
  NoteLineOpen(false);
}

devices::ModemInputs HostLine::Modem() {
  devices::ModemInputs r;
  if (spec_.kind == LineSpec::Kind::kDevice && in_ >= 0) {
    uint64_t now = m_.clock().Now();
    if (!modemPolled_ || now - lastModemPoll_ >= kModemPollUnits) {
      modemPolled_ = true;
      lastModemPoll_ = now;
      int bits = 0;
      if (ioctl(in_, TIOCMGET, &bits) == 0)
        deviceModem_ = devices::ModemInputs{bool(bits & TIOCM_CTS), bool(bits & TIOCM_DSR), bool(bits & TIOCM_CAR),
                                            bool(bits & TIOCM_RNG)};
    }
    r = deviceModem_;
  } else {
    r.dcd = carrier_;
  }
  if (Gone()) {
    // Nobody there: no carrier, and nothing holds output back.
    r.dcd = false;
    r.cts = true;
  }
  return r;
}

void HostLine::SetFormat(const devices::LineFormat& f) {
  if (spec_.kind != LineSpec::Kind::kDevice || in_ < 0) return;
  termios t;
  if (tcgetattr(in_, &t) != 0) return;
  cfsetspeed(&t, NearestSpeed(f.bps));
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[std::clamp<int>(f.dataBits, 5, 8) - 5];
  if (f.stopBits == 2) t.c_cflag |= CSTOPB;
  switch (f.parity) {
    case 'O':
      t.c_cflag |= PARENB | PARODD;
      break;
    case 'E':
      t.c_cflag |= PARENB;
      break;
    case 'M':
      t.c_cflag |= PARENB | PARODD | CMSPAR;
      break;
    case 'S':
      t.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  tcsetattr(in_, TCSANOW, &t);
}

void HostLine::RestoreStdio() {
  if (spec_.kind == LineSpec::Kind::kFd && savedInFlags_ >= 0 && in_ >= 0) {
    fcntl(in_, F_SETFL, savedInFlags_);
    savedInFlags_ = -1;
  }
  if (!stdioTaken_) return;
  stdioTaken_ = false;
  if (tioSaved_) {
    g_exitTioValid = 0;
    tcsetattr(0, TCSANOW, &savedTio_);
    tioSaved_ = false;
  }
  g_exitInFlags = -1;
  g_exitOutFlags = -1;
  if (savedOutFlags_ >= 0) fcntl(1, F_SETFL, savedOutFlags_);
  if (savedInFlags_ >= 0) fcntl(0, F_SETFL, savedInFlags_);
  savedInFlags_ = savedOutFlags_ = -1;
  if (g_stdioOwner == this) g_stdioOwner = nullptr;
}

}  // namespace pc::host
