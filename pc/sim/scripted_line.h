// A caller on a line for tests: bytes sent at virtual times, a record of
// what arrived, and the modem status lines (carrier, CTS, DSR, RI) set by
// the test. It plugs into a UART as any line endpoint does.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc/devices/line.h"
#include "pc/machine/machine.h"

namespace pc::sim {

class ScriptedLine : public devices::Line {
 public:
  // `paced`: the UART paces the wire at its divisor (a modem line); false:
  // bytes cross as fast as the UART takes them (a socket).
  explicit ScriptedLine(Machine& m, bool paced = true) : m_(m), paced_(paced) {}

  // Bytes that reach the UART's receiver from virtual time `at` on (in
  // order, after anything sent before).
  void SendAt(uint64_t at, const std::string& bytes);
  void SendAt(uint64_t at, const std::vector<uint8_t>& bytes);
  // Right now.
  void Send(const std::string& bytes) { SendAt(0, bytes); }

  // Everything the UART transmitted so far.
  const std::string& received() const { return received_; }
  std::string TakeReceived();
  // Virtual time at which each received byte left the UART.
  const std::vector<uint64_t>& receivedAt() const { return receivedAt_; }
  // Bytes sent but not yet taken by the UART.
  size_t pending() const { return queue_.size(); }

  // Modem status lines; the UART sees a change at the next safe point,
  // which a machine moving its clock reaches at once.
  void SetCarrier(bool on) { SetInputs(&devices::ModemInputs::dcd, on); }
  void SetCts(bool on) { SetInputs(&devices::ModemInputs::cts, on); }
  void SetDsr(bool on) { SetInputs(&devices::ModemInputs::dsr, on); }
  void SetRing(bool on) { SetInputs(&devices::ModemInputs::ri, on); }
  // While not accepting, Transmit refuses (a full socket buffer).
  void SetAccepting(bool on) { accepting_ = on; }

  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  // How many times DTR went from on to off.
  int dtrDrops() const { return dtrDrops_; }
  const devices::LineFormat& format() const { return format_; }

  bool Transmit(uint8_t byte) override;
  std::optional<uint8_t> Receive() override;
  void SetDtr(bool on) override;
  void SetRts(bool on) override { rts_ = on; }
  devices::ModemInputs Modem() override { return inputs_; }
  void SetFormat(const devices::LineFormat& f) override { format_ = f; }
  bool Paced() const override { return paced_; }

 private:
  void SetInputs(bool devices::ModemInputs::*which, bool on);
  struct Pending {
    uint64_t at;
    uint8_t byte;
  };
  Machine& m_;
  bool paced_;
  std::deque<Pending> queue_;
  std::vector<Registration> wakes_;
  std::string received_;
  std::vector<uint64_t> receivedAt_;
  devices::ModemInputs inputs_{};
  bool accepting_ = true;
  bool dtr_ = false, rts_ = false;
  int dtrDrops_ = 0;
  devices::LineFormat format_{};
};

}  // namespace pc::sim
