// A COM port's line on the host: a socket (listening for one caller, or
// connecting out), an inherited descriptor, standard input/output, a
// pseudo-terminal or a serial device, optionally speaking telnet and
// converting code page 437 to UTF-8. Everything is non-blocking and driven
// from the machine's safe points and idle; only the wait for a caller (or
// for a connection) when the port is first opened blocks, and SIGTERM or
// SIGHUP end it.
#pragma once
#include <termios.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "pc/devices/line.h"
#include "pc/host/lines/line_spec.h"
#include "pc/host/lines/telnet.h"
#include "pc/host/lines/utf8.h"
#include "pc/machine/machine.h"

namespace pc::host {

class HostLine : public devices::Line {
 public:
  // `name` (for example "KRPC_COM1") begins every message on standard
  // error. Problems are reported there; the line then has no carrier.
  HostLine(Machine& m, std::string name, const LineSpec& spec);
  ~HostLine() override;
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;

  bool Transmit(uint8_t byte) override;
  std::optional<uint8_t> Receive() override;
  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  devices::ModemInputs Modem() override;
  void SetFormat(const devices::LineFormat& format) override;
  bool Paced() const override;

  // The port a listening endpoint is bound to (useful with port 0).
  int listenPort() const { return boundPort_; }
  // The slave side of a pty endpoint.
  const std::string& ptyName() const { return ptyName_; }
  bool active() const { return state_ == State::kActive; }
  // The line could not be made or opened, and a notice said why.
  bool refused() const { return refused_; }

 private:
  enum class State { kIdle, kActive, kDone };
  void Setup();
  void Activate();
  bool WaitForCaller();
  bool ConnectOut();
  // A connected socket becomes the line.
  void AdoptSocket(int fd);
  void StartTelnet();
  void Announce();
  void WatchModem();
  void UpdateWatches();
  void OnReadable();
  void Incoming(uint8_t b, std::string& reply);
  void Flush(int waitMs);
  void Lost();
  void HangUp();
  void RestoreStdio();
  void Problem(const std::string& what);
  size_t TxLimit() const;
  bool Gone() const;

  Machine& m_;
  std::string name_;
  LineSpec spec_;
  State state_ = State::kIdle;
  bool refused_ = false;
  int in_ = -1, out_ = -1;
  int listenFd_ = -1;
  int boundPort_ = 0;
  std::string ptyName_;
  bool carrier_ = false;
  bool socket_ = false;
  bool dtr_ = false;
  bool rtsHold_ = false;  // RTS lowered: no byte is handed over
  bool announced_ = false;
  std::string txq_;
  std::deque<uint8_t> rxq_;
  Telnet telnet_;
  Utf8ToCp437 utf8in_;
  Registration rxWatch_, txWatch_;
  bool rxFull_ = false, rxWatchFull_ = false;
  // Standard input/output as they were before a stdio line took them.
  bool stdioTaken_ = false;
  termios savedTio_{};
  bool tioSaved_ = false;
  int savedInFlags_ = -1, savedOutFlags_ = -1;
  // Serial devices: modem inputs read at most this often.
  uint64_t lastModemPoll_ = 0;
  bool modemPolled_ = false;
  devices::ModemInputs deviceModem_{};
  Registration modemWatch_;
};

// True while a COM port's line is this program's standard input/output
// (the sysop's terminal must keep off it then).
bool StdioCarriesLine();
// Called with each descriptor a line is about to use when its port opens,
// before the line changes any mode on it, so that whoever shows the sysop's
// screen there can let go of it first.
void SetLineDescriptorHandler(std::function<void(int fd)> fn);

}  // namespace pc::host
