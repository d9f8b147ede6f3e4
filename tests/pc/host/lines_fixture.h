// A machine on the host clock with one UART at 3F8h and a host line behind
// it, and helpers that play the door's side through the UART registers.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "pc/devices/pic8259.h"
#include "pc/devices/uart.h"
#include "pc/host/lines/host_line.h"
#include "pc/machine/machine.h"

namespace pc::host::testing {

using namespace devices::uart;

struct LineRig {
  Machine m{std::make_unique<RealClock>()};
  MachineScope scope{m};
  devices::Pic8259Pair pic{m};
  std::unique_ptr<HostLine> line;
  std::unique_ptr<devices::Uart> uart;

  explicit LineRig(const std::string& spec) {
    std::string error;
    auto s = ParseLineSpec(spec, &error);
    EXPECT_TRUE(s) << error;
    line = std::make_unique<HostLine>(m, "KRPC_COM1", *s);
    uart = std::make_unique<devices::Uart>(m, devices::ComAddress{0x3F8, 4}, devices::UartChip::k16550A, line.get());
    m.Out(0x3FA, 0x07);  // FIFOs on
  }
  ~LineRig() {
    uart.reset();
    line.reset();
  }

  void RaiseDtr() { m.Out(0x3FC, kMcrDtr | kMcrRts | kMcrOut2); }
  void DropDtr() { m.Out(0x3FC, kMcrOut2); }
  bool Carrier() { return m.In(0x3FE) & kMsrDcd; }

  // Runs the machine until `done` holds or two seconds pass; `fd`, when
  // given, is watched too so the loop wakes for the test's own peer.
  bool Pump(const std::function<bool()>& done, int fd = -1) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      m.SafePoint();
      if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 1);
      } else {
        poll(nullptr, 0, 1);
      }
    }
    return true;
  }

  void DoorWrite(const std::string& bytes) {
    for (char c : bytes) {
      ASSERT_TRUE(Pump([&] { return (m.In(0x3FD) & kLsrThre) != 0; }));
      m.Out(0x3F8, uint8_t(c));
    }
  }
  std::string DoorRead(size_t n) {
    std::string got;
    Pump([&] {
      while (got.size() < n && (m.In(0x3FD) & kLsrDr)) got.push_back(char(m.In(0x3F8)));
      return got.size() >= n;
    });
    return got;
  }
};

// Reads what is there on a non-blocking descriptor, running the rig until
// at least `n` bytes came or time ran out.
inline std::string PeerRead(LineRig& rig, int fd, size_t n) {
  std::string got;
  rig.Pump(
      [&] {
        char buf[4096];
        ssize_t k = read(fd, buf, sizeof buf);
        if (k > 0) got.append(buf, size_t(k));
        return got.size() >= n;
      },
      fd);
  return got;
}

}  // namespace pc::host::testing
