// Line endpoints other than telnet: an inherited descriptor (fd:N), a
// pseudo-terminal, the ,utf8 option, SIGHUP, and the settings' syntax.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lines_fixture.h"
#include "pc/host/lines/hangup.h"
#include "pc/host/lines/line_spec.h"

namespace pc::host {
namespace {

using testing::LineRig;
using testing::PeerRead;

// A connected pair: `door` is passed to the line by number, `peer` plays the caller. The
// destructor closes `peer` alone. Tests declare the pair before the rig, so the rig is destroyed
// first, while the other end is still open.
struct SocketPair {
  int door = -1, peer = -1;
  SocketPair() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door = sv[0];
    peer = sv[1];
    // The test's one thread plays the caller and runs the machine as well, so a read that blocked
    // here would keep the door's bytes from ever being sent.
    fcntl(peer, F_SETFL, O_NONBLOCK);
  }
  ~SocketPair() {
    if (peer >= 0) close(peer);
  }
};

TEST(FdLine, InheritedSocketCarriesBytesAndEndOfFileDropsCarrier) {
  SocketPair sp;
  LineRig rig("fd:" + std::to_string(sp.door));
  EXPECT_TRUE(rig.Carrier()) << "a descriptor is connected from the start";
  rig.RaiseDtr();
  std::string bytes;
  // Every byte value is sent, among them FFh, which telnet would double.
  for (int i = 0; i < 256; ++i) bytes.push_back(char(i));
  rig.DoorWrite(bytes);
  EXPECT_EQ(PeerRead(rig, sp.peer, 256), bytes) << "no telnet: bytes unchanged";
  ASSERT_EQ(write(sp.peer, bytes.data(), bytes.size()), 256);
  EXPECT_EQ(rig.DoorRead(256), bytes);
  // The length is given because the string ends in a NUL, which would otherwise be taken for the
  // terminator and leave three bytes.
  const std::string newlines("\r\n\r\0", 4);
  ASSERT_EQ(write(sp.peer, newlines.data(), newlines.size()), 4);
  EXPECT_EQ(rig.DoorRead(4), newlines) << "no telnet: CR LF and CR NUL stay two bytes";
  // Closing only the sending half gives the line its end of file and leaves the descriptor for the
  // destructor to close.
  shutdown(sp.peer, SHUT_WR);
  EXPECT_TRUE(rig.Pump([&] { return !rig.Carrier(); }));
}

// A socket has no RTS wire: the line holds what the peer sends while the
// UART keeps RTS low (flow control), and hands it over once RTS is back.
TEST(FdLine, LoweredRtsHoldsIncomingBytesUntilRaised) {
  SocketPair sp;
  LineRig rig("fd:" + std::to_string(sp.door));
  rig.RaiseDtr();
  // Writes the modem control register without the RTS bit; DTR stays up, so the line is held, not
  // hung up.
  rig.m.Out(0x3FC, testing::kMcrDtr | testing::kMcrOut2);
  ASSERT_EQ(write(sp.peer, "abc", 3), 3);
  // There is no event to wait for when nothing should happen, so the machine gets 50 rounds of
  // about a millisecond in which a byte could wrongly arrive.
  for (int i = 0; i < 50; ++i) {
    rig.m.SafePoint();
    poll(nullptr, 0, 1);
  }
  EXPECT_EQ(rig.m.In(0x3FD) & testing::kLsrDr, 0) << "held while RTS is low";
  rig.RaiseDtr();
  EXPECT_EQ(rig.DoorRead(3), "abc");
}

TEST(FdLine, TelnetOptionNegotiatesOnOpeningAndDtrDropHangsUp) {
  SocketPair sp;
  LineRig rig("fd:" + std::to_string(sp.door) + ",telnet");
  rig.RaiseDtr();
  // The door has written nothing, so these bytes are the negotiation. They must be taken off the
  // socket first, or the read after the hang-up would return one of them instead of 0 for end of
  // file.
  EXPECT_EQ(PeerRead(rig, sp.peer, 15).size(), 15u);
  rig.DropDtr();
  char c;
  EXPECT_EQ(read(sp.peer, &c, 1), 0) << "hung up";
}

TEST(FdLine, Utf8OptionConvertsCodePage437BothWays) {
  SocketPair sp;
  LineRig rig("fd:" + std::to_string(sp.door) + ",utf8");
  rig.RaiseDtr();
  rig.DoorWrite("\x1B[1m\xC9\xCD\xBB\xB0\xFE\x82");
  EXPECT_EQ(PeerRead(rig, sp.peer, 19), "\x1B[1m╔═╗░■é");
  // Six bytes of UTF-8, two for é, three for the euro sign and one for x, reach the door as three
  // characters.
  std::string keys = "é€x";
  ASSERT_EQ(write(sp.peer, keys.data(), keys.size()), ssize_t(keys.size()));
  EXPECT_EQ(rig.DoorRead(3), "\x82?x") << "a character code page 437 lacks becomes ?";
}

TEST(PtyLine, SlaveIsRawAndClosingItDropsCarrier) {
  LineRig rig("pty");
  const std::string& name = rig.line->ptyName();
  ASSERT_FALSE(name.empty());
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  int s = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(s, 0);
  termios t;
  ASSERT_EQ(tcgetattr(s, &t), 0);
  // The slave must be raw before its user sets anything. With ISIG on, the 03h below would raise a
  // signal; with ICANON on, 7Fh could erase a character and input would wait for a line end.
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
  rig.RaiseDtr();
  EXPECT_TRUE(rig.Carrier());
  std::string in = "hi\r\x03\x7F";
  ASSERT_EQ(write(s, in.data(), in.size()), ssize_t(in.size()));
  EXPECT_EQ(rig.DoorRead(in.size()), in) << "no translation, ^C is a byte";
  // The bare LF shows that output is not processed either: a terminal in its usual mode would put
  // a CR before it.
  rig.DoorWrite("A\r\nB\n");
  EXPECT_EQ(PeerRead(rig, s, 5), "A\r\nB\n");
  close(s);
  EXPECT_TRUE(rig.Pump([&] { return !rig.Carrier(); }));
}

TEST(ConnectLine, ConnectsBackWhenThePortOpens) {
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in `sa` is zero, so the system picks a free one; getsockname below reads it back for
  // the line's setting.
  ASSERT_EQ(bind(ls, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(ls, 1), 0);
  socklen_t len = sizeof sa;
  getsockname(ls, reinterpret_cast<sockaddr*>(&sa), &len);
  LineRig rig("connect:127.0.0.1:" + std::to_string(ntohs(sa.sin_port)));
  EXPECT_FALSE(rig.Carrier()) << "not connected before the port opens";
  rig.RaiseDtr();
  EXPECT_TRUE(rig.Carrier());
  // This accept can block, but carrier is already up, so the finished connection is waiting in the
  // listen queue.
  int bbs = accept(ls, nullptr, nullptr);
  ASSERT_GE(bbs, 0);
  fcntl(bbs, F_SETFL, O_NONBLOCK);
  rig.DoorWrite("\xFFhi");
  EXPECT_EQ(PeerRead(rig, bbs, 3), "\xFFhi") << "no telnet on a connect-back socket";
  close(bbs);
  close(ls);
  EXPECT_TRUE(rig.Pump([&] { return !rig.Carrier(); }));
}

TEST(DeviceLine, SpeedFollowsTheDivisorAndBytesCrossRaw) {
  // A pty's slave stands in for a serial device.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  {
    // The inner block destroys the rig, and with it the line on the slave, before the master is
    // closed.
    LineRig rig(slave);
    EXPECT_FALSE(rig.line->Paced()) << "the device sets the pace";
    // 80h in the line control register turns the next two ports into the divisor's low and high
    // bytes. 115200 / 48 = 2400 bps. Writing 03h then selects 8N1 and gives the data port back,
    // without which the door's later writes would change the divisor.
    rig.m.Out(0x3FB, 0x80);
    rig.m.Out(0x3F8, 48);
    rig.m.Out(0x3F9, 0);
    rig.m.Out(0x3FB, 0x03);
    rig.RaiseDtr();
    termios t;
    // Both ends of a pseudo-terminal share one set of terminal settings, so the master shows what
    // the line set on the slave.
    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B2400));
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);
    rig.DoorWrite("AT\r\n");
    EXPECT_EQ(PeerRead(rig, master, 4), "AT\r\n");
    ASSERT_EQ(write(master, "OK\r", 3), 3);
    EXPECT_EQ(rig.DoorRead(3), "OK\r");
  }
  close(master);
}

TEST(Hangup, SighupDropsCarrierAtOnce) {
  SocketPair sp;
  LineRig rig("fd:" + std::to_string(sp.door));
  rig.RaiseDtr();
  EXPECT_TRUE(rig.Carrier());
  // raise returns only after the handler has run, so carrier can be checked at once without
  // pumping the machine.
  std::raise(SIGHUP);
  EXPECT_FALSE(rig.Carrier());
  // The signal is remembered for the process, not for one line, so it must be cleared or later
  // tests would find no carrier. The socket never closed, which is why carrier comes back.
  ClearHangupSignal();
  EXPECT_TRUE(rig.Carrier());
}

// A handler that was there before ours and takes the signal's details (as
// a BBS's own, or a sanitizer's) still gets them while no program listens.
extern "C" void RecordSignalDetails(int sig, siginfo_t* info, void*) {
  // The sender's process id is only there if the details were passed on; a handler called with the
  // signal number alone could not confirm it.
  const bool fromUs = info && info->si_pid == getpid();
  const char* text =
      sig == SIGTERM && fromUs ? "previous handler: SIGTERM from this process\n" : "previous handler: wrong\n";
  [[maybe_unused]] ssize_t n = write(2, text, strlen(text));
  // Both write and _exit may be called inside a signal handler, unlike stdio or exit. The code 42
  // tells this ending from the exit(0) reached when the handler is not called.
  _exit(42);
}

TEST(Hangup, PreviousHandlerWithSiginfoIsChainedTo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process whose handlers are not installed yet
  // The body runs in a child process. The test's handler has to be in place before
  // InstallHangupHandler, which can only chain to what it finds at that moment.
  EXPECT_EXIT(
      {
        struct sigaction sa = {};
        sa.sa_sigaction = RecordSignalDetails;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        InstallHangupHandler();
        std::raise(SIGTERM);
        std::exit(0);
      },
      ::testing::ExitedWithCode(42), "previous handler: SIGTERM from this process");
}

TEST(LineSpecs, Forms) {
  struct Case {
    const char* text;
    LineSpec::Kind kind;
    const char* host;
    const char* port;
    bool telnet;
  };
  // The brackets around an IPv6 address separate its colons from the one before the port, and they
  // are not part of the host that comes back.
  const Case cases[] = {
      {"telnet-listen:127.0.0.1:2323", LineSpec::Kind::kListen, "127.0.0.1", "2323", true},
      {"tcp-listen:0.0.0.0:4000", LineSpec::Kind::kListen, "0.0.0.0", "4000", false},
      {"telnet:bbs.example:23", LineSpec::Kind::kConnect, "bbs.example", "23", true},
      {"tcp:[::1]:5000", LineSpec::Kind::kConnect, "::1", "5000", false},
      {"connect:127.0.0.1:7000", LineSpec::Kind::kConnect, "127.0.0.1", "7000", false},
      {"fd:5,telnet", LineSpec::Kind::kFd, "", "", true},
      {"stdio", LineSpec::Kind::kStdio, "", "", false},
      {"pty", LineSpec::Kind::kPty, "", "", false},
      {"/dev/ttyUSB0", LineSpec::Kind::kDevice, "", "", false},
  };
  for (const Case& c : cases) {
    std::string err;
    auto s = ParseLineSpec(c.text, &err);
    ASSERT_TRUE(s) << c.text << ": " << err;
    EXPECT_EQ(s->kind, c.kind) << c.text;
    EXPECT_EQ(s->host, c.host) << c.text;
    EXPECT_EQ(s->port, c.port) << c.text;
    EXPECT_EQ(s->telnet, c.telnet) << c.text;
  }
  // The base is read as hexadecimal without a prefix, while the IRQ is decimal. A null error
  // pointer is accepted.
  auto s = ParseLineSpec("telnet-listen:127.0.0.1:2305,base=2A0,irq=5,utf8,timing=on,uart=16450", nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->base, 0x2A0);
  EXPECT_EQ(s->irq, 5);
  EXPECT_TRUE(s->utf8);
  EXPECT_EQ(s->timing, true);
  EXPECT_EQ(s->chip, devices::UartChip::k16450);

  // Among these are a port above 65535, an IRQ above 15, a base that is not hexadecimal and an
  // unknown option. Each must give an error text as well as no result.
  for (const char* bad :
       {"", "telnet-listen:", "tcp:host:99999", "fd:x", "stdio,speed=fast", "modem", "pty,irq=16", "pty,base=zz"}) {
    std::string err;
    EXPECT_FALSE(ParseLineSpec(bad, &err)) << bad;
    EXPECT_FALSE(err.empty()) << bad;
  }
}

TEST(LineSpecs, TimingOptionPacesTheWire) {
  SocketPair sp;
  auto spec = ParseLineSpec("fd:" + std::to_string(sp.door), nullptr);
  Machine m(std::make_unique<RealClock>());
  HostLine plain(m, "KRPC_COM1", *spec);
  EXPECT_FALSE(plain.Paced()) << "sockets are not held to the divisor by default";
  // Pacing is fixed by the spec a line is built from, so the option is set before the second line
  // is made; nothing needs to be opened or sent to see it.
  spec->timing = true;
  HostLine timed(m, "KRPC_COM2", *spec);
  EXPECT_TRUE(timed.Paced());
}

}  // namespace
}  // namespace pc::host
