// What the targets that run door code need: a fresh virtual machine per
// input with drive D: on a scratch folder of this process, console lines
// dropped, and the checks that hold for whatever a caller or a file sends.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/cmdline.h"
#include "doorkit/startup/profile.h"
#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"

namespace kr::fuzz {

// The scratch folder, removed when the process ends normally.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/kr-fuzz-XXXXXX";
    std::string d = mkdtemp(tmpl);
    static std::string removeAtExit = d;
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    return d;
  }();
  return dir;
}

// Puts `data` into the scratch folder as `name` (replacing what was there).
inline void WriteScratch(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream(ScratchDir() + "/" + name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Runs `body` as the program D:\DOOR.EXE with these arguments; the exit code.
inline int RunDoor(const std::vector<std::string>& args, const std::function<void()>& body) {
  pc::sim::SimConfig cfg;
  cfg.settings["KRPC_DRIVES"] = "C=/;D=" + ScratchDir();
  pc::sim::VirtualMachine vm(cfg);
  pc::rt::SetConsoleLineSink(vm.machine(), [](std::string_view) {});
  door::SetProfile(door::StandardDoorProfile());
  door::ResetCallInfo();
  return vm.Run(pc::rt::ProgramInfo{"D:\\DOOR.EXE", args}, body);
}

// A check that must hold; a failure is a fault the fuzzer reports.
inline void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// What every start-up leaves in the call record, whatever it read.
inline void CheckCallInfo() {
  const door::CallInfoRecord& ci = door::CallInfo();
  Require(ci.userName.size() <= door::kUserNameMax, "user name within 25 characters");
  for (char c : ci.userName) Require(uint8_t(c) >= 32 && uint8_t(c) != 127, "no control character in the name");
  Require(ci.dropFilePath.size() <= door::kDropPathMax, "drop-file path within 255 characters");
  Require(ci.dteSpeed <= 14 && ci.connectSpeed <= 14, "speed codes from the table");
}

// A drop file read as the door reads it from -p: read, a fatal error (1) or
// an I/O error (100), and the call record sound in every case.
inline void FuzzDropFile(const std::string& name, const std::function<bool()>& read, const uint8_t* data, size_t size) {
  WriteScratch(name, data, size);
  const int code = RunDoor({"-pD:\\"}, [&] {
    door::ParseCommandLine();
    Require(read(), "the file is found");
    CheckCallInfo();
  });
  Require(code == 0 || code == 1 || code == 100, "an exit code of the readers");
}

}  // namespace kr::fuzz
