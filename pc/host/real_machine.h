// The real machine: host clock, host descriptors, KRPC_ settings from the
// environment, and the main() of every program.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "pc/machine/machine.h"

namespace pc::host {

// A machine on the host's clock with the standard PC devices and the
// settings taken from the KRPC_... environment variables.
std::unique_ptr<Machine> BuildRealMachine();

// A host path in DOS form ("C:\usr\bin\orbflip" for /usr/bin/orbflip).
std::string DosPathOfHost(const std::string& hostPath);

// The program's full host path from the name it was started by (argv[0]),
// so that a symbolic link to the program counts as the program in the
// link's directory: one installed binary serves many door directories, each
// with its own files beside "the program". A name that does not lead to this
// very executable is not trusted; /proc/self/exe is the answer then.
//
// `gamesDir` (/usr/games) is the system's directory of links to installed
// games, read-only by convention: a link there that leads to another link
// counts as that other link, so a package can give each program a home with
// room for its files (/usr/games/orbflip -> /var/games/kestrune/orbflip ->
// /usr/lib/kestrune/orbflip is the program in /var/games/kestrune). Any other
// directory, and a file or a direct link in /usr/games, counts as before.
inline constexpr const char* kSystemGamesDir = "/usr/games";
std::string StartedProgramPath(const char* argv0, const std::string& gamesDir = kSystemGamesDir);

// main() of a program: builds the real machine, runs `body` as the program
// with argv[1..] as its arguments and its own full path, returns the code.
int RunMain(int argc, char** argv, const std::function<void()>& body);

}  // namespace pc::host
