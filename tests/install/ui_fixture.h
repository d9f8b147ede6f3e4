// The installer's screen layer and widgets on a virtual machine: a program
// run with the installer's library form, the layer started on the default
// palette, and a script of keys, mouse clicks and remote bytes, one event
// per clock tick after the program starts waiting.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "bbsfiles/config.h"
#include "doorkit/comm/hostservice.h"
#include "doorkit/comm/mouse.h"
#include "doorkit/comm/multitasker.h"
#include "doorkit/startup/profile.h"
#include "install/screen.h"
#include "pc/bios/keyboard.h"
#include "pc/bios/mouse.h"
#include "pc/sim/virtual_machine.h"

namespace install::testing {

namespace scan = pc::bios::scan;

// Attributes of the installer's palette.
inline constexpr uint8_t kNormal = 0x03;     // colour 1
inline constexpr uint8_t kHighlight = 0x1F;  // colour 2 on colour 3
inline constexpr uint8_t kColour8 = 0x04;
inline constexpr uint8_t kColour10 = 0x05;
inline constexpr uint8_t kColour11 = 0x0D;

// Bytes a remote caller has sent, for the layer's remote input.
inline std::deque<uint8_t>& RemoteBytes() {
  static std::deque<uint8_t> q;
  return q;
}
inline void UseScriptedRemote() {
  RemoteBytes().clear();
  SetRemoteInput(RemoteInput{[] { return !RemoteBytes().empty(); },
                             [] {
                               const uint8_t b = RemoteBytes().front();
                               RemoteBytes().pop_front();
                               return b;
                             }});
}

class UiTest : public ::testing::Test {
 public:
  explicit UiTest(pc::sim::SimConfig cfg = {}) : vm_(std::move(cfg)) {}

  // Events happen one tick apart, from tick `start_` on.
  UiTest& Keys(const std::string& text) {
    for (char c : text) Event([this, c] { vm_.keyboard().PushText(std::string(1, c)); });
    return *this;
  }
  UiTest& Press(uint8_t scanCode) {
    Event([this, scanCode] { vm_.keyboard().PushScan(scanCode); });
    return *this;
  }
  UiTest& AltX() {
    Event([this] { vm_.keyboard().Push(pc::bios::Key{0, 0x2D}); });
    return *this;
  }
  // A press and, a tick later, the release of a button on a cell (1-based).
  UiTest& Click(int row, int col, uint16_t button = pc::bios::kLeftButton) {
    Event([this, row, col, button] { vm_.mouse().Report(button, col - 1, row - 1); });
    Event([this, row, col] { vm_.mouse().Report(0, col - 1, row - 1); });
    return *this;
  }
  UiTest& Remote(const std::string& bytes) {
    Event([bytes] {
      for (char c : bytes) RemoteBytes().push_back(uint8_t(c));
    });
    return *this;
  }
  UiTest& Wait(int ticks) {
    next_ += uint64_t(ticks);
    return *this;
  }

  // Runs `body` as the installer with the layer started; the exit code.
  int Run(const std::function<void()>& body, const std::vector<std::string>& args = {}) {
    return vm_.Run(pc::rt::ProgramInfo{"C:\\INSTALL\\INSTALL.EXE", args}, [&] {
      door::SetProfile(door::InstallerProfile());
      door::DetectMultitasker();
      door::HostClientStart();
      bbs::BbsFilesInit();
      SetInstallerPalette(bbs::Config());
      door::MouseStart();
      ScreenStart();
      UseScriptedRemote();
      body();
    });
  }

  pc::bios::Cell At(int row, int col) { return vm_.screen().At(row - 1, col - 1); }
  std::string Text(int row, int col = 1, int len = 80) { return vm_.screen().Text(row - 1, col - 1, len); }
  uint8_t Attr(int row, int col) { return At(row, col).attr; }
  // True when every cell from col for len columns has attribute `attr`.
  bool AttrRun(int row, int col, int len, uint8_t attr) {
    for (int c = col; c < col + len; ++c)
      if (Attr(row, c) != attr) return false;
    return true;
  }

  pc::sim::VirtualMachine vm_;

 private:
  void Event(std::function<void()> fn) { vm_.At(pc::sim::Ticks(next_++), std::move(fn)); }
  uint64_t next_ = 2;
};

}  // namespace install::testing
