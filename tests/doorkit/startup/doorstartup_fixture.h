// Whole door start-ups on a virtual machine: a directory that is drive C:
// (the current directory) for drop files and the BBS's data files, callers'
// terminals behind a UART, and a stand-in for the Kestrune BBS's resident
// communications service on interrupt 7Eh.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bbsfiles/records.h"
#include "doorkit/comm/comservice.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/files/fields.h"
#include "doorkit/files/fileshare.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/doorstartup.h"
#include "doorkit/startup/librarystart.h"
#include "doorkit/startup/profile.h"
#include "doorkit/startup/timers.h"
#include "pc/runtime/console.h"
#include "pc/sim/virtual_machine.h"

namespace door::testing {

// A caller's terminal: a plain one says nothing, an echoing one sends back
// every byte, a RIPscrip one answers the query with `reply` 50 ms later.
class CallerTerminal : public pc::sim::ScriptedLine {
 public:
  enum Kind { kSilent, kEcho, kAnswers };
  CallerTerminal(pc::Machine& m, Kind kind, std::string reply = {})
      : ScriptedLine(m), m_(m), kind_(kind), reply_(std::move(reply)) {}

  bool Transmit(uint8_t byte) override {
    if (!ScriptedLine::Transmit(byte)) return false;
    if (kind_ == kEcho) SendAt(m_.clock().Now(), std::string(1, char(byte)));
    if (kind_ == kAnswers && received().ends_with(kRipQuery)) SendAt(m_.clock().Now() + pc::sim::Millis(50), reply_);
    return true;
  }

 private:
  pc::Machine& m_;
  Kind kind_;
  std::string reply_;
};

// The host BBS's resident service: its mark on 79h, its handler on 7Eh, and
// a control block with the host's console redirection and its two saved
// video and keyboard vectors. Bytes for the caller are collected; the
// caller's keys are served from `input`.
class HostDouble {
 public:
  explicit HostDouble(pc::Machine& m) : m_(m) {
    block_.fill(0);
    block_[0] = 5;
    std::copy_n("KRBBS", 5, block_.begin() + 1);
    block_[kHostHooksActive] = 1;
    PutFar(kHostSavedVideoVector, pc::FarPtr{0xC000, 0x1234});
    PutFar(kHostSavedKeyboardVector, pc::FarPtr{0xF000, 0x5678});
    blockAddr_ = m.Publish(block_.data(), block_.size());
    savedService_ = m.GetVector(kComServiceVector);
    savedMark_ = m.GetVector(kComServiceMarkVector);
    handler_ = m.InstallHandler([this](pc::Regs& r) { Service(r); });
    m.SetVector(kComServiceVector, handler_.address());
    m.SetVector(kComServiceMarkVector, kComServiceMark);
  }
  ~HostDouble() {
    m_.SetVector(kComServiceVector, savedService_);
    m_.SetVector(kComServiceMarkVector, savedMark_);
    m_.Unpublish(blockAddr_);
  }

  pc::FarPtr serviceAddress() const { return handler_.address(); }
  pc::FarPtr blockAddress() const { return blockAddr_; }

  std::string output;         // functions 06h and 0Fh
  std::deque<uint8_t> input;  // served by 04h and 05h
  bool carrier = true;

 private:
  void PutFar(size_t at, pc::FarPtr p) {
    PutWord(block_.data(), at, p.off);
    PutWord(block_.data(), at + 2, p.seg);
  }
  void Service(pc::Regs& r) {
    switch (r.al()) {
      case 0x02:
        r.bx = carrier;
        break;
      case 0x04:
        r.bx = !input.empty();
        break;
      case 0x05:
        r.bx = input.empty() ? 0 : input.front();
        if (!input.empty()) input.pop_front();
        break;
      case 0x06:
        output.push_back(char(r.bl()));
        break;
      case 0x0F: {
        const auto* p = static_cast<const char*>(r.buf ? r.buf : m_.Resolve(pc::FarPtr{r.cx, r.dx}, r.bx));
        if (p) output.append(p, r.bx);
        break;
      }
      case 0xC7:
        r.cx = kComServiceMark.off;
        r.ax = blockAddr_.seg;
        r.bx = blockAddr_.off;
        break;
      default:
        break;
    }
  }

  pc::Machine& m_;
  std::array<uint8_t, kHostBlockSize> block_{};
  pc::FarPtr blockAddr_{};
  pc::FarPtr savedService_{}, savedMark_{};
  pc::HandlerRef handler_;
};

// The configuration of a node with a RIP caller on line who logged on at
// 11:50 with 45 minutes (the machine's clock starts at 12:00).
inline bbs::ConfigRecord CallerOnLine() {
  namespace cfg = bbs::cfg;
  bbs::ConfigRecord c;
  c.Set(cfg::bbsName, "Kestrune");
  c.Set(cfg::version, 400);
  c.Set(cfg::thisNode, 1);
  c.Set(cfg::nodeCount, 1);
  c.Set(cfg::dataDir, "C:\\");
  c.Set(cfg::word6256, 10);
  for (auto f : {cfg::stepBDone, cfg::stepCDone, cfg::stepDDone, cfg::stepEDone, cfg::stepFDone}) c.Set(f, true);
  c.Set(cfg::userOnLine, 2);
  c.Set(cfg::logonHour, 11);
  c.Set(cfg::logonMinute, 50);
  c.Set(cfg::serialCaller, true);
  c.Set(cfg::hostOutput, true);
  c.Set(cfg::connectSpeedCode, 8);
  c.Set(cfg::minutesAllowed, 45);
  c.Set(cfg::hardwareFlow, true);
  c.Set(cfg::inactivityMinutes, 7);
  c.Set(cfg::callerLoggedOn, true);
  c.Set(cfg::ripTerminal, true);
  c.Set(cfg::ripMajor, 1);
  c.Set(cfg::ripMinor, 54);
  c.Set(cfg::ripVendor, 3);
  // A port definition of the host's: COM1 at 2A0h, IRQ 5.
  bbs::PortDefinition p;
  p.Set(bbs::portdef::baseAddress, 0x2A0);
  p.Set(bbs::portdef::irq, 5);
  p.Set(bbs::portdef::int14Port, 1);
  c.Set(cfg::port(1), p);
  return c;
}

inline bbs::UserRecord User(const std::string& name, uint16_t security) {
  bbs::UserRecord u = bbs::UserRecord::Blank();
  u.Set(bbs::user::name, name);
  u.Set(bbs::user::security, security);
  return u;
}

// A record file of user records: its header, the 128-byte header area and
// the records from 1.
inline std::string UserFile(const std::vector<bbs::UserRecord>& users) {
  std::string out(12 + bbs::kUserHeaderArea, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  PutWord(p, 0, kRecFileTag);
  PutWord(p, 2, bbs::kUserRecordSize);
  PutLongint(p, 4, 12 + bbs::kUserHeaderArea);
  for (const auto& u : users) out.append(u.bytes.begin(), u.bytes.end());
  return out;
}

// A fresh machine whose drive C: (the current directory) is a temporary
// directory.
class StartupTest : public ::testing::Test {
 protected:
  StartupTest() : dir_(MakeDir()), vm_(Config(dir_)) {
    pc::rt::SetConsoleLineSink(vm_.machine(), [this](std::string_view line) { lines_.emplace_back(line); });
  }
  ~StartupTest() override {
    SetProfile(StandardDoorProfile());
    std::filesystem::remove_all(dir_);
  }

  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  template <size_t N>
  void WriteRecordFile(const std::string& name, const std::array<uint8_t, N>& bytes) const {
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }

  // A caller's terminal on COMn.
  CallerTerminal& Caller(int com, CallerTerminal::Kind kind, std::string reply = {},
                         pc::devices::ComAddress addr = {}) {
    auto& t = vm_.machine().Own(std::make_unique<CallerTerminal>(vm_.machine(), kind, std::move(reply)));
    vm_.AttachLine(com, t, pc::devices::UartChip::k16550A, addr);
    return t;
  }

  // The game's start: its profile, the library, DoorStartup; `after` runs
  // when DoorStartup returned. The call record is kept as it stood at the
  // end (exit procedures included).
  int Start(const std::vector<std::string>& args, const DoorProfile& profile = StandardDoorProfile(),
            const std::function<void()>& after = {}) {
    int code = vm_.Run(pc::rt::ProgramInfo{"C:\\DOORS\\ORBFLIP.EXE", args}, [&] {
      SetProfile(profile);
      LibraryStart();
      pc::rt::AddExitProc([this] { ci_ = CallInfo(); });
      DoorStartup();
      returned_ = true;
      if (after) after();
    });
    endedAt_ = vm_.clock().Now();
    // The last byte may still be on the wire.
    vm_.Advance(pc::sim::Millis(20));
    return code;
  }

  // Screen row (1-based) without trailing blanks.
  std::string Row(int row) {
    std::string s = vm_.screen().Text(row - 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  std::string dir_;
  pc::sim::VirtualMachine vm_;
  std::vector<std::string> lines_;
  CallInfoRecord ci_;
  bool returned_ = false;
  uint64_t endedAt_ = 0;

 private:
  static std::string MakeDir() {
    char tmpl[] = "/tmp/kr-doorstartup-XXXXXX";
    return mkdtemp(tmpl);
  }
  static pc::sim::SimConfig Config(const std::string& dir) {
    pc::sim::SimConfig cfg;
    cfg.settings["KRPC_DRIVES"] = "C=" + dir;
    return cfg;
  }
};

}  // namespace door::testing
