// The one record of the call: who the caller is, how the line is connected,
// how much time is left, and what the caller's terminal speaks.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// What the caller's RIPscrip terminal can be trusted with. `kFull` speaks
// all of RIPscrip 1.54; `kCompat` lacks RIP_COPY_REGION (SyncTERM and the
// other terminals of today), so the library draws what a copy would have
// left instead of copying, and resets the windows once at start-up.
enum class RipTerminal : uint8_t { kFull, kCompat };

struct CallInfoRecord {
  std::string userName;          // at most 25 characters
  uint8_t portSlot = 255;        // port table entry; 0 = local; 255 = not decided
  bool remote = false;
  bool underHost = false;
  bool hostOutput = false;
  uint16_t portKind = 255;       // 0 UART, 1 FOSSIL, 2 Digiboard; 255 = not given
  uint16_t portNumber = 255;     // 255 = not given
  uint16_t baseAddress = 0;      // 0 = standard
  uint16_t irq = 0;              // 0 = standard
  uint8_t dteSpeed = 0;          // speed code; 0 = not given
  uint8_t connectSpeed = 0;      // speed code; 0 = not given
  bool flowControl = false;
  uint8_t outputBuffering = 32;  // non-zero = on
  bool noCarrierCheck = false;
  int32_t minutesLeft = -255;    // -255 = not given
  bool unlimitedTime = false;
  uint8_t inactivityMinutes = 5; // 0 = none
  std::string dropFilePath;      // at most 255 characters; empty or ending in '\'
  bool ripActive = false;
  uint8_t ripMajor = 0, ripMinor = 0, ripVendor = 0;
  RipTerminal ripTerminal = RipTerminal::kFull;  // decided with the RIP flag
  uint16_t node = 0;             // the BBS's node number from a drop file, for the log; 0 = not known
};

inline constexpr size_t kUserNameMax = 25;
inline constexpr size_t kDropPathMax = 255;

// A user name as it is stored: cut to 25 characters, and every control
// character (below 32, and 127) shown as "." so that a name can never carry
// terminal commands to a screen.
std::string UserNameFrom(std::string_view text);

// The global record; reset at every program start.
CallInfoRecord& CallInfo();
void ResetCallInfo();

// The caller's terminal has no RIP_COPY_REGION.
inline bool RipWithoutCopyRegion() { return CallInfo().ripTerminal == RipTerminal::kCompat; }

}  // namespace door
