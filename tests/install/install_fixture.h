// The installer on a virtual machine: drives A:, C: and D: are directories
// of a fresh temporary tree, the local keyboard is scripted, the screen is
// headless, and files are read back as bytes or through the games' own
// opening of the BBS files.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bbsfiles/config.h"
#include "bbsfiles/records.h"
#include "doorkit/files/fields.h"
#include "doorkit/startup/librarystart.h"
#include "doorkit/startup/profile.h"
#include "pc/dos/dos.h"
#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"

namespace install::testing {

namespace fs = std::filesystem;

class InstallTest : public ::testing::Test {
 protected:
  InstallTest() : root_(MakeDir()), vm_(DriveConfig(root_)) {
    for (const char* d : {"a", "c", "d"}) fs::create_directories(root_ + "/" + d);
    pc::rt::SetConsoleLineSink(vm_.machine(), [this](std::string_view line) { lines_.emplace_back(line); });
  }
  ~InstallTest() override { fs::remove_all(root_); }

  // Host path of a DOS-ish name below a drive: Host("c", "BBS/CONFIG.KR2").
  std::string Host(const std::string& drive, const std::string& rel = "") const {
    return root_ + "/" + drive + (rel.empty() ? "" : "/" + rel);
  }
  // A host file found without regard to letter case, as DOS finds it.
  std::string Find(const std::string& drive, const std::string& rel) const {
    fs::path at = Host(drive);
    std::stringstream parts(rel);
    for (std::string part; std::getline(parts, part, '/');) {
      fs::path next;
      if (fs::is_directory(at))
        for (const auto& e : fs::directory_iterator(at))
          if (strcasecmp(e.path().filename().c_str(), part.c_str()) == 0) next = e.path();
      if (next.empty()) return "";
      at = next;
    }
    return at.string();
  }
  bool Exists(const std::string& drive, const std::string& rel) const { return !Find(drive, rel).empty(); }

  std::vector<uint8_t> Bytes(const std::string& drive, const std::string& rel) const {
    std::ifstream in(Find(drive, rel), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void Put(const std::string& drive, const std::string& rel, const std::string& text, bool executable = false) {
    const std::string p = Host(drive, rel);
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
    if (executable) chmod(p.c_str(), 0755);
  }

  // A program run with the installer's form of the library.
  int RunInstaller(const std::string& path, const std::vector<std::string>& args, const std::function<void()>& body) {
    return vm_.Run(pc::rt::ProgramInfo{path, args}, [&] {
      door::SetProfile(door::InstallerProfile());
      body();
    });
  }
  // A program run as a game, inside `dosDir`: the games' own library start
  // and opening of the BBS files.
  int RunAsGame(const std::string& dosDir, const std::function<void()>& body) {
    return vm_.Run(pc::rt::ProgramInfo{dosDir + "ORBFLIP.EXE", {}}, [&] {
      door::SetProfile(door::StandardDoorProfile());
      door::LibraryStart();
      body();
    });
  }

  void Type(const std::string& text) { vm_.keyboard().PushText(text); }
  void Press(uint8_t scan) { vm_.keyboard().PushScan(scan); }
  std::string Row(int row) { return vm_.screen().Text(row - 1, 0, 80); }
  std::string Screen() {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += Row(r) + "\n";
    return s;
  }

  std::string root_;
  pc::sim::VirtualMachine vm_;
  std::vector<std::string> lines_;

 private:
  static std::string MakeDir() {
    char tmpl[] = "/tmp/kr-install-XXXXXX";
    return mkdtemp(tmpl);
  }
  static pc::sim::SimConfig DriveConfig(const std::string& root) {
    pc::sim::SimConfig cfg;
    cfg.settings["KRPC_DRIVES"] = "C=" + root + "/c;A=" + root + "/a;D=" + root + "/d";
    return cfg;
  }
};

// Little-endian reads of file bytes.
inline uint16_t W(const std::vector<uint8_t>& b, size_t at) { return door::GetWord(b.data(), at); }
inline int32_t L(const std::vector<uint8_t>& b, size_t at) { return door::GetLongint(b.data(), at); }
inline std::string S(const std::vector<uint8_t>& b, size_t at, size_t cap) {
  return door::GetString(b.data(), at, cap);
}

}  // namespace install::testing
