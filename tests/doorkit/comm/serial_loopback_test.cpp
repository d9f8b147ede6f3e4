// The driver on the real machine's clock, its UART behind a telnet line
// listening on the loopback address, and a caller in another thread that
// sends and receives a mebibyte each way at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "doorkit/comm/comport.h"
#include "doorkit/comm/multitasker.h"
#include "pc/bios/bios.h"
#include "pc/devices/pic8259.h"
#include "pc/devices/uart.h"
#include "pc/dos/service.h"
#include "pc/host/lines/host_line.h"
#include "pc/machine/clock.h"
#include "pc/runtime/program.h"
#include "serial_fixture.h"

namespace door {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBytes = 1 << 20;
// A guard against a stalled transfer only; a pass takes a second or two
// (about ten with the sanitizers).
constexpr auto kTimeLimit = std::chrono::seconds(90);

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251;

// The caller: a telnet client that agrees to binary both ways and then
// streams its bytes while collecting the door's.
class Caller {
 public:
  Caller(int port, std::string out) : port_(port), out_(std::move(out)) {}

  void Run() {
    Clock::time_point deadline = Clock::now() + kTimeLimit;
    int fd = -1;
    while (fd < 0 && Clock::now() < deadline) {
      fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(uint16_t(port_));
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        fd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // DO ECHO, DO SGA, WILL SGA, DO BINARY, WILL BINARY; then the data with
    // 0xFF doubled.
    static constexpr char kAnswers[] = "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFD\x00\xFF\xFB\x00";
    std::string wire(kAnswers, sizeof kAnswers - 1);
    for (char c : out_) {
      wire.push_back(c);
      if (uint8_t(c) == kIac) wire.push_back(c);
    }
    size_t sent = 0;
    char buf[65536];
    while (Clock::now() < deadline && (received.size() < kBytes || sent < wire.size())) {
      pollfd p{fd, short(POLLIN | (sent < wire.size() ? POLLOUT : 0)), 0};
      if (poll(&p, 1, 100) < 0) break;
      if (p.revents & POLLIN) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) Decode(uint8_t(buf[i]));
      }
      if ((p.revents & POLLOUT) && sent < wire.size()) {
        ssize_t n = write(fd, wire.data() + sent, std::min<size_t>(wire.size() - sent, 16384));
        if (n > 0) sent += size_t(n);
      }
    }
    close(fd);
  }

  std::string received;

 private:
  void Decode(uint8_t b) {
    switch (state_) {
      case 0:
        if (b == kIac)
          state_ = 1;
        else
          received.push_back(char(b));
        return;
      case 1:  // after IAC
        if (b == kIac) {
          received.push_back(char(b));
          state_ = 0;
        } else if (b >= kWill) {
          state_ = 2;
        } else if (b == kSb) {
          state_ = 3;
        } else {
          state_ = 0;
        }
        return;
      case 2:
        state_ = 0;
        return;  // the option of a negotiation
      case 3:
        if (b == kIac) state_ = 4;
        return;
      case 4:
        state_ = b == kSe ? 0 : 3;
        return;
    }
  }

  int port_;
  std::string out_;
  int state_ = 0;
};

TEST(ComLoopback, MebibyteEachWayOverTelnetWithFlowControl) {
  auto machine = std::make_unique<pc::Machine>(std::make_unique<pc::RealClock>());
  pc::Machine& m = *machine;
  auto scope = std::make_unique<pc::MachineScope>(m);
  m.Own(std::make_unique<pc::devices::Pic8259Pair>(m));
  pc::dos::InstallDos(m, pc::dos::StartEnvironment::kEmpty);
  pc::bios::InstallBios(m);
  pc::host::LineSpec spec;
  spec.kind = pc::host::LineSpec::Kind::kListen;
  spec.host = "127.0.0.1";
  spec.port = "0";
  spec.telnet = true;
  auto& line = m.Own(std::make_unique<pc::host::HostLine>(m, "KRPC_COM1", spec));
  ASSERT_GT(line.listenPort(), 0);
  m.Own(
      std::make_unique<pc::devices::Uart>(m, pc::devices::ComAddress{0x3F8, 4}, pc::devices::UartChip::k16550A, &line));

  // The telnet line reads CR NUL and CR LF from a caller as CR (the
  // telnet newline, binary or not), so the caller's stream has no such
  // pair; every other byte value is there.
  std::string toDoor = testing::Pattern(kBytes, 11);
  for (size_t i = 1; i < toDoor.size(); ++i)
    if (toDoor[i - 1] == '\r' && (toDoor[i] == '\0' || toDoor[i] == '\n')) toDoor[i] = 'x';
  const std::string fromDoor = testing::Pattern(kBytes, 12);
  Caller caller(line.listenPort(), toDoor);
  std::thread peer([&] { caller.Run(); });

  std::string got;
  got.reserve(kBytes);
  size_t sent = 0;
  int rtsDrops = 0;
  double seconds = 0;
  int code = pc::rt::RunProgram(pc::rt::ProgramInfo{"C:\\DOORS\\LOOP.EXE", {}}, [&] {
    ComStartUnit();
    ComOpen(1, 14, 32, true);  // waits here for the caller
    Clock::time_point start = Clock::now(), deadline = start + kTimeLimit;
    bool rtsWasUp = true;
    while ((got.size() < kBytes || sent < kBytes) && Clock::now() < deadline) {
      bool moved = false;
      while (ComCharReady() && got.size() < kBytes) {
        got.push_back(char(ComReadChar()));
        moved = true;
      }
      bool rtsUp = ComGetStatus().rtsRaised;
      if (rtsWasUp && !rtsUp) ++rtsDrops;
      rtsWasUp = rtsUp;
      // Start sending once the caller's first bytes show its answers to
      // the telnet offer were read.
      for (int i = 0; i < 512 && sent < kBytes && !got.empty(); ++i) {
        ComWriteChar(uint8_t(fromDoor[sent++]));
        moved = true;
      }
      if (!moved) GiveUpTimeSlice();
    }
    ComDrainOutput();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ComClose();
  });
  // The program has ended; the line hands over what it still holds as the
  // machine goes, as at a real program's exit.
  scope.reset();
  machine.reset();
  peer.join();
  EXPECT_EQ(code, 0);
  ASSERT_EQ(got.size(), kBytes);
  EXPECT_TRUE(got == toDoor) << "input differs";
  ASSERT_EQ(caller.received.size(), kBytes);
  EXPECT_TRUE(caller.received == fromDoor) << "output differs";
  std::printf("1 MiB each way in %.2f s (%.0f KiB/s each way), RTS dropped %d times\n", seconds, 1024.0 / seconds,
              rtsDrops);
}

}  // namespace
}  // namespace door
