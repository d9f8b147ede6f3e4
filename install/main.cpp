#include "doorkit/startup/doorstartup.h"
#include "doorkit/startup/profile.h"
#include "install/flow.h"
#include "pc/host/real_machine.h"

int main(int argc, char** argv) {
  door::SetProfile(door::InstallerProfile());
  return pc::host::RunMain(argc, argv, [] {
    // A full-screen program: without a terminal nobody could answer it.
    door::RequireLocalConsole("the installer");
    install::RunInstaller();
  });
}
