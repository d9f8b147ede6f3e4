// The door's start-up: where the facts of the call come from (the Kestrune
// BBS's own data files, a drop file, or the command line), the caller's
// time limit, the port, the RIPscrip test, and both screens made ready.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "bbsfiles/records.h"

namespace door {

// Fills CallInfo, starts the caller's time limit, opens the port, tests
// for a RIPscrip terminal and readies the screens. Returns only when the
// door can run; every failure ends the program.
void DoorStartup();

// A program that runs on the local console alone (a door in local mode, the
// installer) ends with one line saying why when no terminal shows that
// console: it would otherwise wait for keys nobody can type. `purpose` ends
// "No terminal for ": "local mode", "the installer".
void RequireLocalConsole(std::string_view purpose);
// The caller's line was found gone: the program ends with exit code 1. A
// line gone before the door has shown anything (while the port opens and
// the caller's terminal is asked what it is) is said in one line naming
// it; later it is a hang-up and ends silently.
[[noreturn]] void CallerLineGone();

// ---- the decisions, apart from their effects ----

// What the host's records say about the call (the caller on line).
struct HostCallFacts {
  bool remote = false;
  bool hostOutput = false;
  uint8_t connectSpeed = 0;
  std::string userName;
  bool ripActive = false;
  uint8_t ripMajor = 0, ripMinor = 0, ripVendor = 0;
  // The countdown from the log-on time.
  uint8_t logonHour = 0, logonMinute = 0;
  int32_t seconds = 0;
  bool unlimitedTime = false;
};
HostCallFacts HostFactsFrom(const bbs::ConfigRecord& config, const bbs::UserRecord& user, bool hostPresent);

// The host's communications-support setting of the door command is one the
// door cannot work with.
bool WrongCommunicationsSupport(const bbs::ConfigRecord& config);

// The countdown of a call whose time came from a drop file or the command
// line, in seconds (kept within 32 bits).
int32_t SecondsForMinutes(int32_t minutes);

// The configuration help's lines up to the last one ("Press any key...",
// written without a line break), with the program's command line as given.
std::vector<std::string> ConfigHelpLines(const std::string& commandLine);
// The program's full path and every argument, each followed by one blank.
std::string ProgramCommandLine();

// The refusal of a caller without RIPscrip, as the caller receives it.
inline constexpr const char* kNoRipRefusal = "This online game requires compatibility with RIPscrip 1.50 or higher.";

}  // namespace door
