// Whole installer runs on the virtual machine: an installation disk in A:
// written from a table of entries (each archive a small shell program that
// logs its run and makes its files), the scripted keyboard, and the screens
// seen whenever the program read a key, waited on the clock or started an
// archive.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "install/flow.h"
#include "install/state.h"
#include "pc/bios/keyboard.h"
#include "pc/machine/machine.h"
#include "tests/install/install_fixture.h"

namespace install::testing {

inline constexpr uint8_t kScanF1 = 0x3B, kScanDown = 0x50, kScanUp = 0x48, kScanEnd = 0x4F;
inline const std::string kEsc = "\x1b", kEnter = "\r";

struct DiskEntry {
  DiskEntry(int d, int k, std::string desc, std::string arch, std::vector<std::string> f, std::string x = "")
      : disk(d),
        kind(k),
        description(std::move(desc)),
        archive(std::move(arch)),
        files(std::move(f)),
        extra(std::move(x)) {}
  int disk;
  int kind;
  std::string description;
  std::string archive;
  std::vector<std::string> files;
  std::string extra;  // more shell lines of the archive
};

class InstallProgramTest : public InstallTest {
 protected:
  InstallProgramTest() {
    auto snap = [this] { Snap(); };
    keys_ = pc::VectorHook(vm_.machine(), 0x16, [this, snap](pc::Regs& r) {
      const uint8_t ah = uint8_t(r.ax >> 8);
      if (ah == 0x00 || ah == 0x10) snap();
      keys_.Chain(r);
    });
    clock_ = pc::VectorHook(vm_.machine(), 0x1A, [this, snap](pc::Regs& r) {
      if ((r.ax >> 8) == 0) snap();
      clock_.Chain(r);
    });
    exec_ = pc::VectorHook(vm_.machine(), 0x21, [this, snap](pc::Regs& r) {
      if ((r.ax >> 8) == 0x4B) snap();
      exec_.Chain(r);
    });
    idle_ = pc::VectorHook(vm_.machine(), 0x28, [this](pc::Regs& r) {
      Idle();
      idle_.Chain(r);
    });
    release_ = pc::VectorHook(vm_.machine(), 0x2F, [this](pc::Regs& r) {
      if (r.ax == 0x1680) Idle();
      release_.Chain(r);
    });
  }

  // INSTALL.DAT and the archives on A:.
  void WriteDisk(const std::vector<DiskEntry>& entries, bool finalEmptyLine = true) {
    std::string dat;
    for (size_t i = 0; i < entries.size(); ++i) {
      const DiskEntry& e = entries[i];
      dat += std::to_string(e.disk) + "\r\n" + std::to_string(e.kind) + "\r\n" + e.description + "\r\n" + e.archive +
             "\r\n";
      std::string script = "#!/bin/sh\necho \"" + e.archive + " $(pwd)\" >> " + root_ + "/runs.log\n" + e.extra;
      for (const std::string& f : e.files) {
        dat += f + "\r\n";
        script += "echo " + e.archive + " > " + f + "\n";
      }
      if (finalEmptyLine || i + 1 < entries.size()) dat += "\r\n";
      Put("a", e.archive, script, true);
    }
    Put("a", "INSTALL.DAT", dat);
  }
  // The usual disk: programs, menus, texts and two utilities.
  void WriteStandardDisk() {
    WriteDisk({{1, 1, "Kestrune Door Games", "PROGS.RUN", {"ORBFLIP", "RIPSTYLE.BAK"}},
               {1, 2, "Menu Files", "MENUS.RUN", {"STARTUP.MNU"}},
               {1, 3, "Text Files", "TEXT.RUN", {"READ.ME"}},
               {1, 9, "High Score Lister", "SCORES.RUN", {"KRSCORES"}},
               {1, 9, "Drop File Documentation", "DROPDOC.RUN", {"DROPFILE.TXT"}}});
  }

  // Keys, each typed when the program waits with nothing to read (at its
  // idle call); the screen is noted just before each.
  void Type(const std::string& text) {
    for (char c : text) script_.push_back(pc::bios::Key{uint8_t(c), 0});
  }
  void Press(uint8_t scan) { script_.push_back(pc::bios::Key{0, scan}); }

  // A program still waiting 30 seconds after the last key is ended with
  // Alt-X, and the result is -1. Keys of one run never reach the next.
  int RunInstall(const std::vector<std::string>& args = {}) {
    next_ = 0;
    idleSince_ = 0;
    stuck_ = false;
    const int code = RunInstallProgram(args);
    script_.clear();
    return stuck_ ? -1 : code;
  }
  int RunInstallProgram(const std::vector<std::string>& args) {
    return RunInstaller("A:\\INSTALL.EXE", args, [] {
      pc::dos::SetCurrentDrive(0);
      install::RunInstaller();
    });
  }

  std::vector<std::string> Runs() const {
    std::vector<std::string> runs;
    std::stringstream s(kr_read(root_ + "/runs.log"));
    for (std::string l; std::getline(s, l);) runs.push_back(l);
    return runs;
  }
  // The host directory of a DOS directory below C:, as an archive saw it.
  std::string HostDir(const std::string& rel) const { return Find("c", rel); }

  // A screen seen during the run that contains `text`, or "".
  std::string SeenWith(const std::string& text) const {
    for (const std::string& s : screens_)
      if (s.find(text) != std::string::npos) return s;
    return "";
  }
  int CountSeen(const std::string& text) const {
    return int(std::count_if(screens_.begin(), screens_.end(),
                             [&](const std::string& s) { return s.find(text) != std::string::npos; }));
  }
  // Row r (1-based) of a screen dump.
  static std::string RowOf(const std::string& screen, int r) {
    std::stringstream s(screen);
    std::string l;
    for (int i = 0; i < r && std::getline(s, l); ++i) {
    }
    return l;
  }
  uint8_t AttrAt(int column, int row) { return vm_.screen().At(row - 1, column - 1).attr; }

  std::vector<std::string> screens_;

 private:
  // The program gives up its time: the next key when nothing is waiting.
  void Idle() {
    if (vm_.keyboard().Pending() > 0 || vm_.bios().keyboard().Count() > 0) return;
    if (next_ < script_.size()) {
      Snap();
      vm_.keyboard().Push(script_[next_++]);
      idleSince_ = 0;
      return;
    }
    const uint64_t now = vm_.clock().Now();
    if (idleSince_ == 0) idleSince_ = now;
    if (now - idleSince_ > pc::sim::Seconds(30)) {
      stuck_ = true;
      vm_.keyboard().Push(pc::bios::Key{0, 0x2D});  // Alt-X
      idleSince_ = now;
    }
  }
  void Snap() {
    std::string s = Screen();
    if (screens_.empty() || screens_.back() != s) screens_.push_back(s);
  }
  std::vector<pc::bios::Key> script_;
  size_t next_ = 0;
  uint64_t idleSince_ = 0;
  bool stuck_ = false;
  static std::string kr_read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  pc::VectorHook keys_, clock_, exec_, idle_, release_;
};

}  // namespace install::testing
