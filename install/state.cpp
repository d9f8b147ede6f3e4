#include "install/state.h"

namespace install {

namespace {
InstallerState g;
}

InstallerState& Installer() { return g; }
void InstallerStateStart() { g = InstallerState{}; }

}  // namespace install
