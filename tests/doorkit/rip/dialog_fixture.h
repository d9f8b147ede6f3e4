// A virtual PC with DOS and the BIOS screen, the RIP writer recorded, and
// helpers to run a dialog as a program with keys typed at given moments.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/comm/terminal.h"
#include "doorkit/rip/dialogs.h"
#include "doorkit/rip/localcon.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/profile.h"
#include "doorkit/startup/timers.h"
#include "pc/dos/dos.h"
#include "pc/dos/service.h"
#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"
#include "tests/support/golden.h"

namespace door::testing {

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() {
    pc::dos::InstallDos(vm_.machine(), pc::dos::StartEnvironment::kEmpty);
    SetProfile(StandardDoorProfile());
    ResetCallInfo();
    CallInfo().unlimitedTime = true;  // no time limit ends a key wait
    RipWriterStart([this](uint16_t n, const uint8_t* p) { rip_.append(reinterpret_cast<const char*>(p), n); });
  }
  ~DialogTest() override {
    RipWriterStart();
    ResetCallInfo();
    SetProfile(StandardDoorProfile());
  }

  // A RIP caller at 14400 bps with RIPscrip 1.54 (the local keyboard
  // stands in for the caller's keys).
  void RipCaller(uint8_t speed = 10) {
    CallInfoRecord& ci = CallInfo();
    ci.ripActive = true;
    ci.connectSpeed = speed;
    ci.ripMajor = 1;
    ci.ripMinor = 54;
  }

  // Runs `body` as a program with the library units started.
  int Run(const std::function<void()>& body) {
    return vm_.Run({"C:\\DOORS\\GAME.EXE", {}}, [&] {
      TerminalStart();
      LocalConsoleStart();
      DialogsStart();
      CallTimeLimit().ShowOff();
      pc::rt::SetDirectVideo(false);
      pc::rt::Window(1, 1, 80, 24);
      body();
    });
  }

  // Types `keys` one second of virtual time after the last batch; the RIP
  // output and the screen row 1-24 text as they stood just before go into
  // the snapshots.
  void KeysLater(const std::string& keys) {
    keyTime_ += pc::sim::Seconds(1);
    vm_.At(keyTime_, [this, keys] {
      ripAt_.push_back(rip_);
      screenAt_.push_back(vm_.screen().Dump());
      vm_.keyboard().PushText(keys);
    });
  }

  // Text of a screen row (1-based) from a 1-based column.
  std::string Row(int row, int col = 1, int len = 80) { return vm_.screen().Text(row - 1, col - 1, len); }
  uint8_t AttrAt(int row, int col) { return vm_.screen().At(row - 1, col - 1).attr; }
  uint8_t CharAt(int row, int col) { return vm_.screen().At(row - 1, col - 1).ch; }

  // The RIP stream as lines without their CR LF.
  static std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
      size_t end = s.find("\r\n", at);
      if (end == std::string::npos) end = s.size();
      out.push_back(s.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }

  pc::sim::VirtualMachine vm_;
  std::string rip_;
  std::vector<std::string> ripAt_;
  std::vector<std::string> screenAt_;
  uint64_t keyTime_ = 0;
};

// Pictures under tests/golden: one full RIP screen each, from a cleared
// screen (compared as tests/support/golden.h says).
inline std::string GoldenScreen(const std::string& stream) {
  // RIP_RESET_WINDOWS clears the screen and resets the windows first.
  return std::string("\x01|*\r\n") + stream;
}
// A golden picture's stream, without the reset that starts the file.
inline std::string ReadGolden(const std::string& name) {
  const std::string file = kr::testing::ReadGoldenFile(name);
  return file.substr(std::min(file.size(), GoldenScreen("").size()));
}
inline void ExpectGolden(const std::string& name, const std::string& stream) {
  kr::testing::CheckGolden(name, GoldenScreen(stream));
}

}  // namespace door::testing
