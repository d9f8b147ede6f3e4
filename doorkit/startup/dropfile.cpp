#include "doorkit/startup/dropfile.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/files/fileshare.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/cmdline.h"
#include "doorkit/startup/profile.h"
#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"
#include "pc/runtime/textfile.h"

namespace door {

namespace {

namespace dos = pc::dos;

[[noreturn]] void IoError(const std::string& path, uint16_t code) {
  pc::rt::WriteLn("I/O error " + std::to_string(code) + " reading " + path);
  pc::rt::Halt(code);
}

// Any file attribute matches; a directory or volume label of that name is
// not a drop file.
bool DropFileExists(const std::string& path) {
  dos::FindData found;
  uint16_t attrs = dos::kReadOnly | dos::kHidden | dos::kSystem | dos::kArchive;
  if (dos::FindFirst(path, attrs, found) != dos::kOk) return false;
  return (found.attr & (dos::kDirectory | dos::kVolume)) == 0;
}

uint16_t OpenDropFile(const std::string& path) {
  uint16_t handle = 0;
  uint16_t err = dos::Open(path, dos::kRead | dos::kDenyNone, handle);
  if (err != dos::kOk) IoError(path, err);
  return handle;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string TrimTrailingBlanks(std::string text) {
  TrimRight(text);
  return text;
}

// The COM port of a drop file (a digit; 0 = local). FOSSIL and Digiboard
// drivers count their ports from 0. Anything but a digit leaves the port
// unset.
void TakeComPort(char digit) {
  CallInfoRecord& ci = CallInfo();
  if (ci.portNumber != 255 || !IsDigit(digit)) return;
  uint16_t n = uint16_t(digit - '0');
  ci.portNumber = n;
  if (n == 0) {
    ci.portKind = 0;
    ci.portSlot = 0;
  } else if (ci.portKind == 0) {
    ci.portSlot = uint8_t(n);
  } else {
    ci.portNumber = uint16_t(n - 1);
    ci.portSlot = 1;
  }
}

// Lines 1 to `count` of a text file (index 0 unused); fewer when the file
// ends before.
std::vector<std::string> ReadLines(const std::string& path, size_t count) {
  uint16_t handle = OpenDropFile(path);
  uint16_t readError = dos::kOk;
  pc::rt::TextReader reader([&](uint8_t* buf, size_t n) -> size_t {
    uint16_t got = 0;
    uint16_t err = dos::Read(handle, buf, uint16_t(n), got);
    if (err != dos::kOk) {
      readError = err;
      return 0;
    }
    return got;
  });
  std::vector<std::string> lines(1);
  for (std::string text; lines.size() <= count && readError == dos::kOk && reader.ReadLine(text);)
    lines.push_back(text);
  dos::Close(handle);
  if (readError != dos::kOk) IoError(path, readError);
  return lines;
}

// Flow control from a drop file's two speeds; a -l given on the command line
// stays on.
void TakeFlowControl() {
  CallInfoRecord& ci = CallInfo();
  bool on = ci.connectSpeed != ci.dteSpeed || (Profile().dropFileFlowForFastPort && ci.dteSpeed > 5);
  ci.flowControl = ci.flowControl || on;
}

}  // namespace

bool ReadDoorSys() {
  CallInfoRecord& ci = CallInfo();
  const std::string path = ci.dropFilePath + "DOOR.SYS";
  if (!DropFileExists(path)) return false;

  // Lines 1 to 19; a short file reads the missing lines as empty.
  std::vector<std::string> line = ReadLines(path, 19);
  line.resize(20);

  // Line 4, the node, only names the run in the log.
  if (auto node = ParseInteger(TrimBlanks(line[4])); node && *node > 0 && *node <= 65535) ci.node = uint16_t(*node);
  if (line[1].size() >= 4) TakeComPort(line[1][3]);
  if (ci.dteSpeed == 0) {
    ci.connectSpeed = ParseSpeed(line[2]);
    ci.dteSpeed = ParseSpeed(line[5]);
    TakeFlowControl();
  }
  if (ci.userName.empty()) ci.userName = UserNameFrom(line[10]);
  // A count with blanks around it is still a count.
  if (ci.minutesLeft == -255) ci.minutesLeft = ParseInteger(TrimBlanks(line[19])).value_or(0);
  return true;
}

bool ReadPcboardSys() {
  CallInfoRecord& ci = CallInfo();
  const std::string path = ci.dropFilePath + "PCBOARD.SYS";
  if (!DropFileExists(path)) return false;

  // The fields used lie in the first 126 bytes.
  std::array<uint8_t, 126> data{};
  size_t have = 0;
  uint16_t handle = OpenDropFile(path);
  while (have < data.size()) {
    uint16_t got = 0;
    uint16_t err = dos::Read(handle, data.data() + have, uint16_t(data.size() - have), got);
    if (err != dos::kOk) {
      dos::Close(handle);
      IoError(path, err);
    }
    if (got == 0) break;
    have += got;
  }
  dos::Close(handle);

  // A field that is needed must lie inside the file.
  auto field = [&](size_t offset, size_t length) {
    if (have < offset + length) IoError(path, kIoReadPastEnd);
    return std::string(reinterpret_cast<const char*>(data.data() + offset), length);
  };
  if (ci.dteSpeed == 0) {
    std::string portSpeed = field(13, 5);
    if (IsDigit(portSpeed[0])) ci.dteSpeed = ParseSpeed(portSpeed);
    std::string connectSpeed = field(18, 5);
    if (IsDigit(connectSpeed[0])) ci.connectSpeed = ParseSpeed(connectSpeed);
    TakeFlowControl();
  }
  // The name is padded with blanks to its 25 characters; the blanks are
  // not part of it (a padded "SYSOP" is still the sysop).
  if (ci.userName.empty()) ci.userName = UserNameFrom(TrimTrailingBlanks(field(84, 25)));
  if (ci.minutesLeft == -255) {
    std::string minutes = field(109, 2);
    ci.minutesLeft = uint8_t(minutes[0]) | (uint8_t(minutes[1]) << 8);
  }
  if (ci.portNumber == 255) TakeComPort(field(125, 1)[0]);
  return true;
}

}  // namespace door

namespace door {

namespace {

// One line of DOOR32.SYS that cannot be used: the program ends.
[[noreturn]] void BadDoor32Line(size_t line, const std::string& what) {
  FatalError("DOOR32.SYS line " + std::to_string(line) + ": " + what);
}

// A line holding a whole number from `low` to `high`, or nothing.
std::optional<int32_t> Door32NumberIfAny(const std::vector<std::string>& lines, size_t line, int32_t low,
                                         int32_t high) {
  std::optional<int32_t> v = ParseInteger(TrimBlanks(lines[line]));
  if (!v || *v < low || *v > high) return std::nullopt;
  return v;
}

// A line holding a whole number from `low` to `high`.
int32_t Door32Number(const std::vector<std::string>& lines, size_t line, const char* what, int32_t low, int32_t high) {
  std::optional<int32_t> v = Door32NumberIfAny(lines, line, low, high);
  if (!v)
    BadDoor32Line(line, std::string(what) + " \"" + lines[line] + "\" is not a number from " + std::to_string(low) +
                            " to " + std::to_string(high));
  return *v;
}

}  // namespace

bool ReadDoor32Sys(uint16_t& securityLevel) {
  CallInfoRecord& ci = CallInfo();
  const std::string path = ci.dropFilePath + "DOOR32.SYS";
  if (!DropFileExists(path)) return false;

  // Eleven lines: comm type, handle, baud rate, BBS id, user record, real
  // name, alias, security level, minutes left, emulation, node.
  constexpr size_t kLines = 11;
  const std::vector<std::string> line = ReadLines(path, kLines);
  if (line.size() <= kLines)
    BadDoor32Line(line.size(), "missing (the file ends after line " + std::to_string(line.size() - 1) + ")");
  enum CommType { kLocal = 0, kSerial = 1, kTelnet = 2 };
  const int32_t comm = Door32Number(line, 1, "comm type", kLocal, kTelnet);
  // The handle counts only where no setting names the caller's line (a BBS
  // that cannot pass a descriptor writes -1 there).
  const std::optional<int32_t> handle = Door32NumberIfAny(line, 2, 0, INT32_MAX);
  const int32_t baud = Door32Number(line, 3, "baud rate", 0, INT32_MAX);
  const int32_t security = Door32Number(line, 8, "security level", 0, 65535);
  const int32_t minutes = Door32Number(line, 9, "minutes left", INT32_MIN, INT32_MAX);
  Door32Number(line, 10, "emulation", 0, 255);
  const int32_t node = Door32Number(line, 11, "node", 0, 65535);

  // The connection is the first COM port (or the driver's first port).
  if (ci.portNumber == 255) TakeComPort(comm == kLocal ? '0' : '1');
  if (comm != kLocal && ci.portSlot != 0 && ci.portSlot != 255) {
    const int com = ci.portKind == 0 ? ci.portSlot : ci.portNumber + 1;
    const std::string refused = pc::M().BindInheritedLine({com, handle.value_or(-1), comm == kTelnet});
    if (!refused.empty()) {
      if (!handle) Door32Number(line, 2, "handle", 0, INT32_MAX);
      BadDoor32Line(2, refused);
    }
  }
  if (ci.dteSpeed == 0) {
    // One speed for both sides. A telnet connection has no line speed: a
    // baud rate of 0 there is the fastest.
    ci.dteSpeed = baud == 0 && comm == kTelnet ? SpeedCodeOf(INT32_MAX) : ParseSpeed(line[3]);
    ci.connectSpeed = ci.dteSpeed;
    TakeFlowControl();
  }
  // The real name as the other drop files give it; the alias when a BBS
  // keeps no real names.
  if (ci.userName.empty()) {
    const std::string_view real = TrimBlanks(line[6]);
    ci.userName = UserNameFrom(real.empty() ? TrimBlanks(line[7]) : real);
  }
  if (ci.minutesLeft == -255) ci.minutesLeft = minutes;
  if (ci.node == 0) ci.node = uint16_t(node);
  securityLevel = uint16_t(security);
  return true;
}

}  // namespace door
