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
std::string StartedProgramPath(const char* argv0);

// main() of a program: builds the real machine, runs `body` as the program
// with argv[1..] as its arguments and its own full path, returns the code.
int RunMain(int argc, char** argv, const std::function<void()>& body);

}  // namespace pc::host
