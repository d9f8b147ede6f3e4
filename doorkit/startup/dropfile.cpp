#include "doorkit/startup/dropfile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/files/fileshare.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/cmdline.h"
#include "doorkit/startup/profile.h"
#include "pc/dos/dos.h"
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
  std::array<std::string, 20> line;
  for (size_t i = 1; i < line.size() && readError == dos::kOk; ++i) {
    if (!reader.ReadLine(line[i])) line[i].clear();
  }
  dos::Close(handle);
  if (readError != dos::kOk) IoError(path, readError);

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
