// Whole door programs run in-process on a virtual machine: drive C: is a
// temporary directory holding the program's directory C:\DOORS (where its
// high-score file lives), a scripted caller's terminal behind COM1, and
// the scripted local keyboard; the screen is read back by text cell.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bios/keyboard.h"
#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"
#include "tests/support/process.h"
#include "tests/support/reactive_caller.h"

namespace kr::testing {

// How often `needle` occurs in `hay`.
inline int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

class DoorRun : public ::testing::Test {
 protected:
  // `name` names the scratch directory.
  explicit DoorRun(const std::string& name) : dir_(MakeDir(name)), vm_(Config(dir_)) {
    std::filesystem::create_directories(dir_ + "/DOORS");
    pc::rt::SetConsoleLineSink(vm_.machine(), [this](std::string_view line) { lines_.emplace_back(line); });
  }
  ~DoorRun() override { std::filesystem::remove_all(dir_); }

  // A caller on COM1: a RIPscrip terminal answering the query with
  // `ripReply`, or a plain one.
  ReactiveCaller& Caller(bool rip, std::string ripReply = "RIPSCRIP015400") {
    auto& c = vm_.machine().Own(std::make_unique<ReactiveCaller>(vm_.machine(), rip));
    c.ripReply = std::move(ripReply);
    vm_.AttachLine(1, c);
    return c;
  }

  // Runs `body` as the program `exe` (a DOS path) with `args`.
  int RunProgram(const std::string& exe, const std::vector<std::string>& args, const std::function<void()>& body) {
    return vm_.Run(pc::rt::ProgramInfo{exe, args}, body);
  }

  // Keys typed on the local keyboard, in order.
  void Type(const std::string& text) { vm_.keyboard().PushText(text); }
  void Press(uint8_t scan) { vm_.keyboard().PushScan(scan); }

  // 1-based cell of the local screen.
  pc::bios::Cell CellAt(int column, int row) { return vm_.screen().At(row - 1, column - 1); }
  std::string TextAt(int column, int row, int len) { return vm_.screen().Text(row - 1, column - 1, len); }

  // A file of the program's directory.
  std::string DoorFile(const std::string& name) { return ReadFile(dir_ + "/DOORS/" + name); }

  std::string dir_;
  pc::sim::VirtualMachine vm_;
  std::vector<std::string> lines_;

 private:
  static std::string MakeDir(const std::string& name) {
    std::string tmpl = "/tmp/kr-" + name + "-XXXXXX";
    return mkdtemp(tmpl.data());
  }
  static pc::sim::SimConfig Config(const std::string& dir) {
    pc::sim::SimConfig cfg;
    cfg.settings["KRPC_DRIVES"] = "C=" + dir;
    return cfg;
  }
};

}  // namespace kr::testing
