// Telnet on a line: the codec against golden bytes, and a telnet-listen
// endpoint with a telnet client over the loopback interface.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "lines_fixture.h"
#include "pc/host/lines/telnet.h"

namespace pc::host {
namespace {

using testing::LineRig;
using testing::PeerRead;

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

TEST(TelnetCodec, OfferEncodeAndDecode) {
  Telnet t;
  EXPECT_EQ(t.Offer(), B({IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 0, IAC, DO, 0}));

  std::string data, reply;
  // The client agrees to everything offered (no answers due), asks for
  // NAWS and terminal type (refused), and sends a subnegotiation, a NOP,
  // CR NUL, CR LF and a doubled 0xFF.
  std::string wire = B({IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3, IAC, DO, 0, IAC, WILL, 0}) + "a" +
                     B({IAC, WILL, 31, IAC, DO, 24, IAC, SB, 31, 0, 80, 0, 25, IAC, SE, IAC, 241}) + "b\r" + B({0}) +
                     "c\r\n" + B({IAC, IAC});
  for (char c : wire) t.Decode(uint8_t(c), data, reply);
  EXPECT_EQ(data, "ab\rc\r\xFF");
  EXPECT_EQ(reply, B({IAC, DONT, 31, IAC, WONT, 24}));
  EXPECT_TRUE(t.binaryOut());
  EXPECT_TRUE(t.binaryIn());

  std::string out;
  for (uint8_t b : {0x41, 0xFF, 0x0D, 0x00}) t.Encode(b, out);
  EXPECT_EQ(out, B({0x41, 0xFF, 0xFF, 0x0D, 0x00}));

  // A client that refuses binary output: a bare CR goes out as CR NUL, and
  // the refusal is not answered again.
  reply.clear();
  for (char c : B({IAC, DONT, 0, IAC, DONT, 0})) t.Decode(uint8_t(c), data, reply);
  EXPECT_EQ(reply, B({IAC, WONT, 0}));
  out.clear();
  t.Encode('\r', out);
  EXPECT_EQ(out, B({'\r', 0}));
}

TEST(TelnetCodec, EnterIsOneCrWhateverTheClientSends) {
  struct Case {
    const char* client;
    std::string wire, data;
  };
  const Case cases[] = {
      {"CR alone (Debian's telnet in binary mode)", "a\rb", "a\rb"},
      {"CR NUL", B({'a', '\r', 0, 'b'}), "a\rb"},
      {"CR LF (PuTTY)", "a\r\nb", "a\rb"},
      {"two Enters as CR LF", "\r\n\r\n", "\r\r"},
      {"CR CR LF", "\r\r\n", "\r\r"},
      {"a bare LF is Ctrl-J", "a\nb", "a\nb"},
      {"LF CR: the LF stays", "\n\r", "\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client);
    Telnet t;
    std::string data, reply;
    for (char ch : c.wire) t.Decode(uint8_t(ch), data, reply);
    EXPECT_EQ(data, c.data);
  }
}

// A session a BBS negotiated before the door started: nothing is offered,
// a CR goes out bare (binary, as the BBS leaves it), IAC is still doubled,
// commands are still taken out, and a later request is answered from the
// assumed state (no answer to what already holds; a change is agreed).
TEST(TelnetCodec, SessionNegotiatedByTheBbs) {
  Telnet t;
  t.AssumeNegotiated();
  std::string out;
  for (uint8_t b : {0x41, 0xFF, 0x0D, 0x42}) t.Encode(b, out);
  EXPECT_EQ(out, B({0x41, 0xFF, 0xFF, 0x0D, 0x42}));
  std::string data, reply;
  for (char c : B({IAC, DO, 0, IAC, WILL, 3}) + "x" + B({IAC, DONT, 1, IAC, DO, 24}) + "y")
    t.Decode(uint8_t(c), data, reply);
  EXPECT_EQ(data, "xy");
  EXPECT_EQ(reply, B({IAC, WONT, 1, IAC, WONT, 24}));
}

TEST(TelnetListen, CallerNegotiatesAndAllBytesCrossBothWays) {
  LineRig rig("telnet-listen:127.0.0.1:0");
  int port = rig.line->listenPort();
  ASSERT_GT(port, 0);
  EXPECT_FALSE(rig.Carrier()) << "no caller yet";

  // The caller dials before the door opens the port; opening takes it.
  int c = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  fcntl(c, F_SETFL, O_NONBLOCK);
  rig.RaiseDtr();
  EXPECT_TRUE(rig.Carrier());

  std::string offer = PeerRead(rig, c, 15);
  EXPECT_EQ(offer, B({IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 0, IAC, DO, 0}));
  std::string agree = B({IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3, IAC, DO, 0, IAC, WILL, 0});
  ASSERT_EQ(write(c, agree.data(), agree.size()), ssize_t(agree.size()));

  std::string all, wire;
  for (int i = 0; i < 256; ++i) {
    all.push_back(char(i));
    wire.push_back(char(i));
    if (i == 255) wire.push_back(char(255));
  }
  // Caller to door: 0xFF doubled on the wire arrives once. (CR is followed
  // by 0x0E here, not by NUL.)
  ASSERT_EQ(write(c, wire.data(), wire.size()), ssize_t(wire.size()));
  EXPECT_EQ(rig.DoorRead(256), all);
  // Door to caller: the negotiation is answered by nothing more, and 0xFF
  // goes out doubled.
  rig.DoorWrite(all);
  EXPECT_EQ(PeerRead(rig, c, wire.size()), wire);

  close(c);
  EXPECT_TRUE(rig.Pump([&] { return !rig.Carrier(); })) << "closing the client drops DCD";
  EXPECT_EQ(rig.m.In(0x3FE) & devices::uart::kMsrDdcd, 0) << "the delta was read by Carrier()";
}

TEST(TelnetListen, DroppingDtrHangsUpTheCaller) {
  LineRig rig("telnet-listen:127.0.0.1:0");
  int c = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(rig.line->listenPort()));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  rig.RaiseDtr();
  rig.DoorWrite("bye");
  rig.DropDtr();
  EXPECT_FALSE(rig.Carrier());
  // The caller gets what was sent and then the end of the connection.
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(c, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got.substr(got.size() - 3), "bye");
  close(c);
}

}  // namespace
}  // namespace pc::host
