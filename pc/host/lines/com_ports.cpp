#include "pc/host/lines/com_ports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "pc/host/lines/host_line.h"
#include "pc/host/lines/inherited.h"
#include "pc/host/lines/line_spec.h"
#include "pc/host/lines/notice.h"

namespace pc::host {

namespace {

// What a descriptor leads to, in words: a file's path, or the kind of thing
// it is.
std::string WhatDescriptorIs(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return "not open";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
  if (n <= 0) return isatty(fd) ? "a terminal" : "a file";
  return std::string(path, size_t(n));
}

// COMn's line in words: its setting, or what stands in for one.
std::string DescribeSetting(const std::string& name, const std::optional<std::string>& value) {
  if (!value) return name + " unset: standard input/output, " + WhatDescriptorIs(0);
  if (*value == "stdio" || value->rfind("stdio,", 0) == 0) return name + "=" + *value + ", " + WhatDescriptorIs(0);
  if (value->rfind("fd:", 0) == 0) {
    const int fd = std::atoi(value->c_str() + 3);
    return name + "=" + *value + ", " + WhatDescriptorIs(fd);
  }
  return name + "=" + *value;
}

// A descriptor handed over for a port: its line unless KRPC_COMn names
// another.
void TakeInheritedLines(Machine& m, std::vector<devices::Uart*> uarts,
                        std::shared_ptr<std::vector<std::string>> described,
                        std::shared_ptr<std::vector<HostLine*>> lines) {
  m.SetInheritedLineBinder([&m, uarts, described, lines](const Machine::InheritedLine& l) -> std::string {
    const std::string name = "KRPC_COM" + std::to_string(l.com);
    if (l.com < 1 || l.com > int(uarts.size()) || !uarts[size_t(l.com - 1)])
      return "COM" + std::to_string(l.com) + " does not exist";
    if (m.Setting(name)) return "";
    if (std::string why = InheritedDescriptorProblem(l.descriptor); !why.empty()) return why;
    LineSpec spec;
    spec.kind = LineSpec::Kind::kFd;
    spec.fd = l.descriptor;
    spec.telnet = l.telnet;
    // The BBS has spoken telnet with its caller before the door started.
    spec.telnetNegotiated = l.telnet;
    (*described)[size_t(l.com - 1)] = "descriptor " + std::to_string(l.descriptor) + " from the BBS" +
                                      (l.telnet ? ", telnet" : "") + ", " + WhatDescriptorIs(l.descriptor);
    HostLine& line = m.Own(std::make_unique<HostLine>(m, name, spec));
    (*lines)[size_t(l.com - 1)] = &line;
    uarts[size_t(l.com - 1)]->AttachLine(&line);
    return "";
  });
}

}  // namespace

std::vector<devices::ComAddress> InstallComPorts(Machine& m) {
  std::vector<devices::ComAddress> ports(8);
  // Each port's line in words, once it has one; a descriptor handed over
  // later replaces its entry.
  auto described = std::make_shared<std::vector<std::string>>(8);
  auto lines = std::make_shared<std::vector<HostLine*>>(8, nullptr);
  std::vector<devices::Uart*> uarts(8, nullptr);
  devices::UartChip defaultChip = devices::UartChip::k16550A;
  if (auto c = m.Setting("KRPC_UART")) {
    if (auto chip = devices::ParseUartChip(*c))
      defaultChip = *chip;
    else
      Notice(m, "KRPC_UART: unknown UART \"" + *c + "\" (8250, 16450 or 16550A)");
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
      Notice(m, name + ": COM" + std::to_string(com) + " needs base= and irq=");
      continue;
    }
    bool clash = false;
    for (const auto& other : ports)
      if (other && uint16_t(other.base >> 3) == uint16_t(addr.base >> 3)) clash = true;
    if (clash) {
      char base[8];
      std::snprintf(base, sizeof base, "%X", addr.base);
      Notice(m, name + ": base " + base + "h is taken by another port");
      continue;
    }
    devices::Line* line = nullptr;
    (*described)[size_t(com - 1)] = DescribeSetting(name, value);
    if (spec) {
      HostLine& hostLine = m.Own(std::make_unique<HostLine>(m, name, *spec));
      (*lines)[size_t(com - 1)] = &hostLine;
      line = &hostLine;
    } else {
      Notice(m, name + ": " + error);
    }
    devices::UartChip chip = spec && spec->chip ? *spec->chip : defaultChip;
    uarts[size_t(com - 1)] = &m.Own(std::make_unique<devices::Uart>(m, addr, chip, line));
    ports[size_t(com - 1)] = addr;
  }
  TakeInheritedLines(m, uarts, described, lines);
  m.SetLineRefusal([lines](int com) {
    return com >= 1 && com <= int(lines->size()) && (*lines)[size_t(com - 1)] && (*lines)[size_t(com - 1)]->refused();
  });
  m.SetLineDescriber([described](int com) -> std::string {
    if (com < 1 || com > int(described->size())) return "";
    return (*described)[size_t(com - 1)];
  });
  return ports;
}

}  // namespace pc::host
