/*
 * Reads the program's arguments into the call record and supplies the integer and speed parsing
 * this needs. ParseCommandLine first sets the option fields to their not-given values, then goes
 * through arguments and option letters, and last derives the port slot, flow control and path
 * ending. The not-given values also serve to catch an option given twice. Bad input goes to
 * ShowUsage or FatalError, which print and halt with code 1; the code after such calls counts on
 * their not returning.
 */
#include "doorkit/startup/cmdline.h"

#include <cctype>

#include "doorkit/files/fileshare.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/profile.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace door {

namespace {

// A decimal option value: no digits gives `absent`, a bad number the usage.
int32_t OptionNumber(std::string_view value, int32_t absent) {
  // -c alone thus gives port 0, while -f or -d alone gives 255.
  if (value.empty()) return absent;
  std::optional<int32_t> v = ParseInteger(value);
  if (!v) ShowUsage();
  return *v;
}

}  // namespace

// Tabs are kept. The result points into the caller's text, which must outlive it.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The match is exact: 2400 gives 5, while 2401 gives 0, which callers take as unknown. Codes do
// not rise with speed: 38400 is 9, 7200 is 10.
uint8_t SpeedCode(uint16_t speed) {
  switch (speed) {
    case 150:
      return 1;
    case 300:
      return 2;
    case 600:
      return 3;
    case 1200:
      return 4;
    case 2400:
      return 5;
    case 4800:
      return 6;
    case 9600:
      return 7;
    case 19200:
      return 8;
    case 38400:
      return 9;
    case 7200:
      return 10;
    case 12000:
      return 11;
    case 14400:
      return 12;
    case 16800:
      return 13;
    case 57600:
      return 14;
    default:
      return 0;
  }
}

uint8_t SpeedCodeOf(int32_t speed) {
  // Modems stopped at 57600; a faster line (115200 and up) runs as the
  // fastest the table knows.
  constexpr int32_t kTopSpeed = 57600;
  // The limit comes before the cast: 115200 cut to 16 bits would be 49664, which has no code.
  if (speed > kTopSpeed) return SpeedCode(uint16_t(kTopSpeed));
  return SpeedCode(uint16_t(speed));
}

// Takes leading blanks, one optional sign and at least one digit; anything else after the digits,
// even a blank, gives nullopt.
std::optional<int32_t> ParseInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
    // Checking after each digit keeps the 64-bit sum from overflowing. One above INT32_MAX passes
    // here so that -2147483648 can be read; the later test turns away the positive 2147483648.
    if (v > int64_t(INT32_MAX) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return std::nullopt;
  return int32_t(v);
}

uint8_t ParseSpeed(std::string_view text) {
  std::string_view t = Profile().parseSpeedTrims ? TrimBlanks(text) : text;
  // Unreadable text leaves this empty, which does not equal 0, so it goes on to FatalError instead
  // of passing as an unknown speed.
  std::optional<int32_t> v = ParseInteger(t);
  // A BBS writes 0 for a speed it does not know: as if the line were not
  // there.
  if (v == 0) return 0;
  uint8_t code = v ? SpeedCodeOf(*v) : 0;
  if (code == 0) FatalError("Invalid baud rate " + std::string(t));
  return code;
}

void ParseCommandLine() {
  CallInfoRecord& ci = CallInfo();
  // Fields with no option here, such as ripActive and node, keep what they held.
  ci.portSlot = 255;
  ci.portNumber = 255;
  ci.portKind = 255;
  ci.baseAddress = 0;
  ci.irq = 0;
  ci.remote = false;
  ci.dteSpeed = 0;
  ci.flowControl = false;
  ci.userName.clear();
  ci.dropFilePath.clear();
  ci.outputBuffering = 32;
  ci.inactivityMinutes = 5;
  ci.minutesLeft = -255;
  ci.noCarrierCheck = false;

  const DoorProfile& profile = Profile();
  std::string name;
  for (int i = 1; i <= pc::rt::ParamCount(); ++i) {
    const std::string arg = pc::rt::ParamStr(i);
    if (arg.empty()) continue;
    if (arg[0] == '?') ShowUsage();
    if (arg[0] != '-' && arg[0] != '/') {
      // Words may stand between options: JOHN -c2 SMITH gives JOHN SMITH.
      if (!name.empty()) name += ' ';
      name += arg;
      continue;
    }
    // Option letters; a letter that takes a value takes the rest of the
    // argument with it.
    for (size_t k = 1; k < arg.size(); ++k) {
      const std::string_view rest = std::string_view(arg).substr(k + 1);
      bool tookRest = true;
      switch (std::toupper(static_cast<unsigned char>(arg[k]))) {
        case 'C':
          // portKind guards C, F and D together, so any two of them clash.
          if (ci.portKind != 255) ShowUsage();
          ci.portKind = 0;
          ci.portNumber = uint16_t(OptionNumber(rest, 0));
          break;
        case 'F':
          if (ci.portKind != 255) ShowUsage();
          ci.portKind = 1;
          ci.portNumber = uint16_t(OptionNumber(rest, 255));
          break;
        case 'D':
          if (ci.portKind != 255) ShowUsage();
          ci.portKind = 2;
          ci.portNumber = uint16_t(OptionNumber(rest, 255));
          break;
        case 'T':
          if (ci.minutesLeft != -255) ShowUsage();
          ci.minutesLeft = uint16_t(OptionNumber(rest, 0));
          break;
        case 'I':
          if (ci.irq != 0) ShowUsage();
          ci.irq = uint16_t(OptionNumber(rest, 0));
          break;
        case 'B': {
          std::string_view hex = TrimBlanks(rest);
          if (ci.baseAddress != 0 || hex.empty()) ShowUsage();
          ci.baseAddress = ParseHex(std::string(hex));  // the last four hex digits
          break;
        }
        case 'S': {
          if (ci.dteSpeed != 0) ShowUsage();
          // A speed no modem had ends the door as it does from a drop file;
          // 0 (or no digits) is no speed given.
          const int32_t speed = OptionNumber(rest, 0);
          ci.dteSpeed = SpeedCodeOf(speed);
          if (speed != 0 && ci.dteSpeed == 0) FatalError("Invalid baud rate " + std::string(TrimBlanks(rest)));
          break;
        }
        case 'P':
          if (!ci.dropFilePath.empty() || rest.empty()) ShowUsage();
          ci.dropFilePath = std::string(rest.substr(0, kDropPathMax));
          break;
        case 'L':
          if (ci.flowControl) ShowUsage();
          ci.flowControl = true;
          tookRest = false;
          break;
        case 'O':
          if (ci.outputBuffering == 0) ShowUsage();
          ci.outputBuffering = 0;
          tookRest = false;
          break;
        case 'N':
          if (!profile.hasNoCarrierOption || ci.noCarrierCheck) ShowUsage();
          ci.noCarrierCheck = true;
          tookRest = false;
          break;
        default:
          ShowUsage();
      }
      // Outside the switch, so this leaves the letter loop and goes on to the next argument.
      if (tookRest) break;
    }
  }
  ci.userName = UserNameFrom(name);

  // This waits until the loop is over because 255 marks the kind as not given there.
  if (ci.portKind == 255) ci.portKind = 0;
  if (ci.portNumber != 255) ci.portSlot = uint8_t(ci.portNumber);
  if (ci.baseAddress != 0 || ci.irq != 0) {
    // Base address and IRQ come as a pair and go with port kind 0. -b2A0 -i5 without -c lands in
    // slot 1, as slot 0 would mean local.
    if (ci.baseAddress == 0 || ci.irq == 0 || ci.portKind != 0) ShowUsage();
    if (ci.portSlot == 255 || ci.portSlot == 0) ci.portSlot = 1;
  }
  if (ci.dteSpeed >= profile.commandLineFlowSpeedCode) ci.flowControl = true;
  // C:\BBS becomes C:\BBS\. An empty path stays empty, as a lone backslash would mean the root
  // directory.
  if (!ci.dropFilePath.empty() && ci.dropFilePath.back() != '\\') {
    ci.dropFilePath += '\\';
    if (ci.dropFilePath.size() > kDropPathMax) ci.dropFilePath.resize(kDropPathMax);
  }
}

std::vector<std::string> UsageLines() {
  std::vector<std::string> lines = {
      "",
      "Kestrune BBS systems:",
      "   Run in your node's home directory without any parameters.",
      "",
      "BBS systems that support DOOR.SYS or PCBOARD.SYS:",
      "   -pPATH  = Path to DOOR.SYS or PCBOARD.SYS if not current directory",
      "   -d      = Digiboard support",
      "   -f      = FOSSIL support",
      "",
      "BBS systems that do not support DOOR.SYS or PCBOARD.SYS:",
      "   USER NAME = current user's full name (Required)",
      "   -cPORT    = Standard COM port, ex: -c2 (for COM2:)",
      "   -sSPEED   = Communication speed, ex: -s19200",
      "   -tTIME    = User's time remaining in minutes, ex: -t15",
      "   -dPORT    = Digiboard support with port number, ex: -d2",
      "   -fPORT    = FOSSIL support with port number, ex: -f2",
      "   -bADDR    = Non-standard hex base addr, ex: -b2A0",
      "   -iIRQ     = Non-standard IRQ, ex: -i5 (for IRQ5)",
      "   -l        = Enable hardware flow control",
      "   -o        = Disable output buffering",
  };
  // The same profile flag decides whether ParseCommandLine accepts N, so help and parser agree.
  if (Profile().hasNoCarrierOption) lines.push_back("   -n        = No carrier checking");
  return lines;
}

void ShowUsage() {
  for (const std::string& line : UsageLines()) pc::rt::WriteLn(line);
  pc::rt::Halt(1);
}

void FatalError(std::string_view message) {
  pc::rt::WriteLn("ERROR: " + std::string(message));
  pc::rt::Halt(1);
}

}  // namespace door
