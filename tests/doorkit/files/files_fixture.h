// A virtual PC with DOS over a fresh temporary directory, the local console
// captured, and the DOS calls of interest counted.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/files/fileshare.h"
#include "doorkit/startup/profile.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/dos/service.h"
#include "pc/machine/machine.h"
#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"

namespace door::testing {

inline std::string DosPathOf(const std::string& host) {
  std::string out = "C:";
  for (char c : host) out.push_back(c == '/' ? '\\' : c);
  return out;
}

inline std::vector<uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kr_files_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& host() const { return path_; }
  std::string Host(const std::string& name) const { return path_ + "/" + name; }
  std::string Dos(const std::string& name = "") const { return DosPathOf(path_) + "\\" + name; }

 private:
  std::string path_;
};

inline pc::sim::SimConfig DosVersion(uint8_t major, uint8_t minor) {
  pc::sim::SimConfig cfg;
  cfg.info.dosMajor = major;
  cfg.info.dosMinor = minor;
  return cfg;
}

class FilesTest : public ::testing::Test {
 protected:
  explicit FilesTest(pc::sim::SimConfig cfg = DosVersion(6, 22)) : vm_(std::move(cfg)) {
    pc::dos::InstallDos(vm_.machine(), pc::dos::StartEnvironment::kEmpty);
    SetProfile(StandardDoorProfile());
    pc::bios::InstallBios(vm_.machine());
    pc::rt::SetConsoleLineSink(vm_.machine(), [this](std::string_view line) { screen_ += std::string(line) + "\n"; });
    video_ = pc::VectorHook(vm_.machine(), 0x10, [this](pc::Regs& r) {
      const uint8_t fn = r.ah();
      if (fn == 0x01) cursorShapes_.push_back(r.cx);
      video_.Chain(r);
      if (fn == 0x0F && videoMode_) r.set_al(videoMode_);
    });
    counter_ = pc::VectorHook(vm_.machine(), 0x21, [this](pc::Regs& r) {
      uint8_t fn = r.ah();
      ++calls_[fn];
      if (intercept_ && intercept_(r)) return;
      counter_.Chain(r);
    });
    FileShareInit();
  }

  // Runs `body` as a program; returns its exit code.
  int Run(const std::function<void()>& body, const std::string& path = "C:\\DOORS\\GAME.EXE") {
    return vm_.Run({path, {}}, [&] {
      FileShareInit();
      body();
    });
  }

  // Lines written on the local console.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    std::string cur;
    for (char c : screen_) {
      if (c == '\n') {
        out.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
  }
  int Calls(uint8_t fn) const {
    auto it = calls_.find(fn);
    return it == calls_.end() ? 0 : it->second;
  }

  pc::sim::VirtualMachine vm_;
  TempDir dir_;
  std::string screen_;
  uint8_t videoMode_ = 0;  // non-zero: the mode 0Fh reports
  std::vector<uint16_t> cursorShapes_;
  std::map<uint8_t, int> calls_;
  // Answers a DOS call itself when it returns true.
  std::function<bool(pc::Regs&)> intercept_;
  pc::VectorHook video_;
  pc::VectorHook counter_;
};

}  // namespace door::testing
