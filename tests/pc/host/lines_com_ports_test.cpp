// The COM ports and the int 14h driver as the real machine installs them
// from its settings.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "pc/devices/pic8259.h"
#include "pc/drivers/int14.h"
#include "pc/host/lines/com_ports.h"

namespace pc::host {
namespace {

TEST(ComPorts, SettingsChooseEndpointsAddressesChipsAndDriver) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  Machine m(std::make_unique<RealClock>());
  MachineScope scope(m);
  devices::Pic8259Pair pic(m);
  m.SetSetting("KRPC_UART", "16450");
  m.SetSetting("KRPC_COM2", "fd:" + std::to_string(sv[0]) + ",uart=16550A");
  m.SetSetting("KRPC_COM3", "nonsense:1");
  m.SetSetting("KRPC_COM5", "tcp-listen:127.0.0.1:0,base=2A0,irq=5");
  m.SetSetting("KRPC_COM6", "tcp-listen:127.0.0.1:0");  // no address: not installed
  std::vector<devices::ComAddress> ports = InstallComPorts(m);
  ASSERT_EQ(ports.size(), 8u);
  EXPECT_EQ(ports[0].base, 0x3F8);  // stdio by default
  EXPECT_EQ(ports[1].base, 0x2F8);
  EXPECT_EQ(ports[1].irq, 3);
  EXPECT_EQ(ports[4].base, 0x2A0);
  EXPECT_EQ(ports[4].irq, 5);
  EXPECT_FALSE(ports[5]);
  EXPECT_FALSE(ports[6]);

  // COM1 takes KRPC_UART (no FIFO), COM2 its own option.
  m.Out(0x3FA, 0xC9);
  EXPECT_EQ(m.In(0x3FA) & 0xC0, 0);
  m.Out(0x2FA, 0xC9);
  EXPECT_EQ(m.In(0x2FA) & 0xC0, 0xC0);
  m.Out(0x2FA, 0x00);
  // A bad setting leaves its port without carrier; stdio and fd have it.
  EXPECT_EQ(m.In(0x3EE) & 0x80, 0);
  EXPECT_EQ(m.In(0x3FE) & 0x80, 0x80);
  EXPECT_EQ(m.In(0x2FE) & 0x80, 0x80);
  EXPECT_EQ(m.In(0x2A6) & 0x80, 0) << "no caller yet on COM5";

  m.SetSetting("KRPC_INT14", "modem");
  EXPECT_FALSE(drivers::InstallInt14FromSetting(m, ports));
  m.SetSetting("KRPC_INT14", "FOSSIL");
  ASSERT_TRUE(drivers::InstallInt14FromSetting(m, ports));
  Regs r;
  r.ax = 0x0400;
  r.dx = 1;  // COM2
  m.Intr(0x14, r);
  EXPECT_EQ(r.ax, 0x1954);
  close(sv[1]);
}

// A descriptor a door was handed (DOOR32.SYS) becomes a port's line unless
// the port has a setting of its own.
TEST(ComPorts, AnInheritedDescriptorBecomesThePortsLine) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  Machine m(std::make_unique<RealClock>());
  MachineScope scope(m);
  devices::Pic8259Pair pic(m);
  m.SetSetting("KRPC_COM2", "tcp-listen:127.0.0.1:0");
  InstallComPorts(m);
  EXPECT_EQ(m.BindInheritedLine({2, sv[0], true}), "");  // the setting stays
  EXPECT_EQ(m.In(0x2FE) & 0x80, 0) << "still waiting for its own caller";
  EXPECT_EQ(m.BindInheritedLine({6, sv[0], true}), "COM6 does not exist");
  EXPECT_EQ(m.BindInheritedLine({1, 987, true}), "descriptor 987 is not open");
  ASSERT_EQ(m.BindInheritedLine({1, sv[0], false}), "");
  // COM1 opened: DTR and RTS up, one byte out.
  m.Out(0x3FC, 0x0B);
  EXPECT_EQ(m.In(0x3FE) & 0x80, 0x80);
  m.Out(0x3F8, 'K');
  char got = 0;
  for (int i = 0; i < 200 && read(sv[1], &got, 1) != 1; ++i) m.Idle();
  EXPECT_EQ(got, 'K');
  m.Out(0x3FC, 0x00);
  close(sv[1]);
}

// A telnet connection handed over by a BBS has had its negotiation: the
// door's first byte on it is its own, not an offer of options.
TEST(ComPorts, AnInheritedTelnetLineOffersNoOptions) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  Machine m(std::make_unique<RealClock>());
  MachineScope scope(m);
  devices::Pic8259Pair pic(m);
  InstallComPorts(m);
  ASSERT_EQ(m.BindInheritedLine({1, sv[0], true}), "");
  m.Out(0x3FC, 0x0B);
  for (char c : std::string("A\r\xFF")) m.Out(0x3F8, uint8_t(c));
  std::string got;
  char buf[64];
  for (int i = 0; i < 200 && got.size() < 4; ++i) {
    const ssize_t n = read(sv[1], buf, sizeof buf);
    if (n > 0) got.append(buf, size_t(n));
    m.Idle();
  }
  EXPECT_EQ(got, "A\r\xFF\xFF");
  m.Out(0x3FC, 0x00);
  close(sv[1]);
}

// Messages and the log name a port's line as the sysop set it, with what
// a descriptor leads to.
TEST(ComPorts, LinesAreDescribedInWords) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  Machine m(std::make_unique<RealClock>());
  MachineScope scope(m);
  devices::Pic8259Pair pic(m);
  m.SetSetting("KRPC_COM2", "fd:" + std::to_string(sv[0]));
  m.SetSetting("KRPC_COM3", "connect:127.0.0.1:5000,utf8");
  InstallComPorts(m);
  EXPECT_EQ(m.DescribeLine(2), "KRPC_COM2=fd:" + std::to_string(sv[0]) + ", a socket");
  EXPECT_EQ(m.DescribeLine(3), "KRPC_COM3=connect:127.0.0.1:5000,utf8");
  EXPECT_EQ(m.DescribeLine(1).rfind("KRPC_COM1 unset: standard input/output, ", 0), 0u) << m.DescribeLine(1);
  EXPECT_EQ(m.DescribeLine(5), "");
  ASSERT_EQ(m.BindInheritedLine({4, sv[0], true}), "");
  EXPECT_EQ(m.DescribeLine(4), "descriptor " + std::to_string(sv[0]) + " from the BBS, telnet, a socket");
  close(sv[1]);
}

}  // namespace
}  // namespace pc::host
