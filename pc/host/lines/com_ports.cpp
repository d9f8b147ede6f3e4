#include "pc/host/lines/com_ports.h"

#include <fcntl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "pc/host/lines/host_line.h"
#include "pc/host/lines/inherited.h"
#include "pc/host/lines/line_spec.h"

namespace pc::host {

namespace {

// A descriptor handed over for a port: its line unless KRPC_COMn names
// another.
void TakeInheritedLines(Machine& m, std::vector<devices::Uart*> uarts) {
  m.SetInheritedLineBinder([&m, uarts](const Machine::InheritedLine& l) -> std::string {
    const std::string name = "KRPC_COM" + std::to_string(l.com);
    if (l.com < 1 || l.com > int(uarts.size()) || !uarts[size_t(l.com - 1)])
      return "COM" + std::to_string(l.com) + " does not exist";
    if (m.Setting(name)) return "";
    if (std::string why = InheritedDescriptorProblem(l.descriptor); !why.empty()) return why;
    LineSpec spec;
    spec.kind = LineSpec::Kind::kFd;
    spec.fd = l.descriptor;
    spec.telnet = l.telnet;
    uarts[size_t(l.com - 1)]->AttachLine(&m.Own(std::make_unique<HostLine>(m, name, spec)));
    return "";
  });
}

}  // namespace

std::vector<devices::ComAddress> InstallComPorts(Machine& m) {
  std::vector<devices::ComAddress> ports(8);
  std::vector<devices::Uart*> uarts(8, nullptr);
  devices::UartChip defaultChip = devices::UartChip::k16550A;
  if (auto c = m.Setting("KRPC_UART")) {
    if (auto chip = devices::ParseUartChip(*c))
      defaultChip = *chip;
    else
      std::fprintf(stderr, "KRPC_UART: unknown UART \"%s\" (8250, 16450 or 16550A)\n", c->c_str());
  }
  for (int com = 1; com <= 8; ++com) {
    std::string name = "KRPC_COM" + std::to_string(com);
    auto value = m.Setting(name);
    if (!value && com > 4) continue;
    std::string error;
    std::optional<LineSpec> spec = ParseLineSpec(value.value_or("stdio"), &error);
    devices::ComAddress addr = devices::StandardComAddress(com);
    if (spec) {
      if (spec->base) addr.base = *spec->base;
      if (spec->irq) addr.irq = *spec->irq;
    }
    if (!addr.base || addr.irq < 0) {
      std::fprintf(stderr, "%s: COM%d needs base= and irq=\n", name.c_str(), com);
      continue;
    }
    bool clash = false;
    for (const auto& other : ports)
      if (other && uint16_t(other.base >> 3) == uint16_t(addr.base >> 3)) clash = true;
    if (clash) {
      std::fprintf(stderr, "%s: base %Xh is taken by another port\n", name.c_str(), addr.base);
      continue;
    }
    devices::Line* line = nullptr;
    if (spec) {
      line = &m.Own(std::make_unique<HostLine>(m, name, *spec));
    } else {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    }
    devices::UartChip chip = spec && spec->chip ? *spec->chip : defaultChip;
    uarts[size_t(com - 1)] = &m.Own(std::make_unique<devices::Uart>(m, addr, chip, line));
    ports[size_t(com - 1)] = addr;
  }
  TakeInheritedLines(m, uarts);
  return ports;
}

}  // namespace pc::host
