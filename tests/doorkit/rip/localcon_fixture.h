// A virtual PC for the local console mirror: the console unit writing
// through the video BIOS, a caller on COM1, the call record as a test sets
// it, and (for a text caller) the remote console installed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "doorkit/comm/comport.h"
#include "doorkit/comm/remotecon.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/rip/localcon.h"
#include "doorkit/startup/callinfo.h"
#include "pc/bios/screen.h"
#include "pc/machine/machine.h"
#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"
#include "tests/doorkit/comm/remotecon_fixture.h"  // Visible

namespace door::testing {

enum class Caller { kLocal, kText, kRip };

class MirrorPc {
 public:
  // hardwareFlow: the caller's side can hold the line up (CTS).
  explicit MirrorPc(Caller caller = Caller::kText, bool hardwareFlow = false)
      : caller_(caller),
        hardwareFlow_(hardwareFlow),
        line(vm.AttachScriptedLine(1, pc::devices::UartChip::k16550A, /*paced=*/false)) {}

  int Run(const std::function<void()>& body) {
    return vm.Run(pc::rt::ProgramInfo{"C:\\DOORS\\TEST.EXE", {}}, [&] {
      ResetCallInfo();
      CallInfo().userName = "Ada Lovelace";
      CallInfo().remote = caller_ != Caller::kLocal;
      CallInfo().ripActive = caller_ == Caller::kRip;
      ComStartUnit();
      TerminalStart();
      LocalConsoleStart();
      RemoteConsoleStart();
      if (caller_ != Caller::kLocal) ComOpen(1, 14, 32, hardwareFlow_);
      if (caller_ == Caller::kText) InstallRemoteConsole();
      pc::rt::SetDirectVideo(false);
      pc::rt::Window(1, 1, 80, 24);
      body();
    });
  }

  std::string Sent() {
    ComDrainOutput();
    pc::M().IdleUntil(pc::M().Now() + pc::sim::Millis(5));
    return line.TakeReceived();
  }

  pc::bios::Screen& screen() { return vm.screen(); }
  pc::bios::Cell Cell1(int x, int y) { return vm.screen().At(y - 1, x - 1); }  // 1-based column, row

 private:
  Caller caller_;
  bool hardwareFlow_;

 public:
  pc::sim::VirtualMachine vm;
  pc::sim::ScriptedLine& line;
};

// Every cell of the screen with a character and attribute of its own.
inline void FillPattern(pc::bios::Screen& s) {
  for (int row = 0; row < pc::bios::kRows; ++row)
    for (int col = 0; col < pc::bios::kColumns; ++col)
      s.Put(row, col, pc::bios::Cell{uint8_t('A' + (row * 7 + col) % 26), uint8_t(0x10 + (row + col) % 0x60)});
}

struct ScreenImage {
  std::string text;   // characters
  std::string attrs;  // attributes
  uint8_t row = 0, col = 0;
  friend bool operator==(const ScreenImage&, const ScreenImage&) = default;
};

inline ScreenImage Image(const pc::bios::Screen& s) {
  ScreenImage img;
  for (int row = 0; row < pc::bios::kRows; ++row)
    for (int col = 0; col < pc::bios::kColumns; ++col) {
      img.text += char(s.At(row, col).ch);
      img.attrs += char(s.At(row, col).attr);
    }
  img.row = s.cursorRow();
  img.col = s.cursorCol();
  return img;
}

}  // namespace door::testing
