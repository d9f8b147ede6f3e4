// Whole door games on a virtual machine: drive C: is a scratch directory
// holding the program's directory C:\DOORS (where its high-score file
// lives), a caller's terminal behind COM1 that answers what it receives,
// and the scripted local keyboard. Each game's fixture derives from it.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"
#include "tests/support/reactive_caller.h"

namespace kr::testing {

// How often `needle` occurs in `hay`.
inline int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// Where place p (1-10) of table t (1-based) starts in a high-score file:
// after the record file's header and the 129-byte user header.
inline size_t HiScorePlaceOffset(int table, int place) { return 141 + size_t((table - 1) * 10 + place - 1) * 128; }

class GameRun : public ::testing::Test {
 protected:
  // `name` marks the scratch directory.
  explicit GameRun(const std::string& name) : dir_(MakeDir(name)), vm_(Config(dir_)) {
    std::filesystem::create_directories(dir_ + "/DOORS");
    pc::rt::SetConsoleLineSink(vm_.machine(), [this](std::string_view line) { lines_.emplace_back(line); });
  }
  ~GameRun() override { std::filesystem::remove_all(dir_); }

  // The caller's terminal on COM1; a RIPscrip one answers the query with
  // `ripReply`. The reference terminal's reply (vendor 00) stands for a
  // full RIPscrip 1.54 terminal, which a door treats as one only when the
  // sysop says so: KRPC_RIP=full is set for it; "auto" (the compat form)
  // for any other reply.
  ReactiveCaller& Caller(bool rip, std::string ripReply = "RIPSCRIP015400") {
    vm_.machine().SetSetting("KRPC_RIP", ripReply == "RIPSCRIP015400" ? "full" : "auto");
    auto& c = vm_.machine().Own(std::make_unique<ReactiveCaller>(vm_.machine(), rip));
    c.ripReply = std::move(ripReply);
    vm_.AttachLine(1, c);
    return c;
  }

  std::string dir_;
  pc::sim::VirtualMachine vm_;
  std::vector<std::string> lines_;  // the lines the program wrote with a line end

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
