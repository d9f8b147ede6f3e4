// The machine's serial ports from the KRPC_COM1 ... KRPC_COM8 settings: a
// UART per port (chip from the port's uart= option or KRPC_UART, 16550A by
// default) with its line endpoint behind it. COM1-COM4 sit at their
// standard addresses and use stdio when they have no setting; COM5-COM8
// exist only when their setting names base= and irq=. A descriptor the
// program hands over for a port without a setting (Machine::
// BindInheritedLine) becomes that port's line, as fd:N would.
#pragma once
#include <vector>

#include "pc/devices/uart.h"
#include "pc/machine/machine.h"

namespace pc::host {

// Installs the ports for the machine's lifetime; returns their addresses
// (index 0 = COM1; a zero base where there is no port), as the int 14h
// driver takes them. Bad settings are reported on standard error, one line
// each naming the setting; such a port has no carrier.
std::vector<devices::ComAddress> InstallComPorts(Machine& m);

}  // namespace pc::host
