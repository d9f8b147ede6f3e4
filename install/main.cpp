#include "doorkit/startup/profile.h"
#include "install/flow.h"
#include "pc/host/real_machine.h"

int main(int argc, char** argv) {
  door::SetProfile(door::InstallerProfile());
  return pc::host::RunMain(argc, argv, [] { install::RunInstaller(); });
}
