// The one record of the call: who the caller is, how the line is connected,
// how much time is left, and what the caller's terminal speaks.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// What the caller's RIPscrip terminal can be trusted with. `kFull` speaks
// all of RIPscrip 1.54; `kCompat` is what SyncTERM and RIPtermJS both draw
// (RipTerminalForm says what that leaves out).
enum class RipTerminal : uint8_t { kFull, kCompat };

// The commands and texts a screen may send, by terminal kind.
struct RipForm {
  bool copiesRegions;        // RIP_COPY_REGION (|1G)
  bool regionText;           // RIP_BEGIN_TEXT, RIP_REGION_TEXT, RIP_END_TEXT
  bool pickLists;            // a "((...))" pick list in a query
  bool bordersOnAtStart;     // RIP_SET_BORDER on and no mouse fields at start-up
  std::string_view pointer;  // the pointer's position in a host text, as XXXX:YYYY
};

struct CallInfoRecord {
  std::string userName;    // at most 25 characters
  uint8_t portSlot = 255;  // port table entry; 0 = local; 255 = not decided
  bool remote = false;
  bool underHost = false;
  bool hostOutput = false;
  uint16_t portKind = 255;    // 0 UART, 1 FOSSIL, 2 Digiboard; 255 = not given
  uint16_t portNumber = 255;  // 255 = not given
  uint16_t baseAddress = 0;   // 0 = standard
  uint16_t irq = 0;           // 0 = standard
  uint8_t dteSpeed = 0;       // speed code; 0 = not given
  uint8_t connectSpeed = 0;   // speed code; 0 = not given
  bool flowControl = false;
  uint8_t outputBuffering = 32;  // non-zero = on
  bool noCarrierCheck = false;
  int32_t minutesLeft = -255;  // -255 = not given
  bool unlimitedTime = false;
  uint8_t inactivityMinutes = 5;  // 0 = none
  std::string dropFilePath;       // at most 255 characters; empty or ending in '\'
  bool ripActive = false;
  uint8_t ripMajor = 0, ripMinor = 0, ripVendor = 0;
  RipTerminal ripTerminal = RipTerminal::kFull;  // decided with the RIP flag
  uint16_t node = 0;                             // the BBS's node number from a drop file, for the log; 0 = not known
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

// The form of the caller's terminal kind. SyncTERM writes "$XY$" in
// hexadecimal, while "$X$" and "$Y$" are decimal everywhere; SyncTERM has
// no RIP_COPY_REGION, RIPtermJS no region text and no pick list; SyncTERM
// draws outlines only once its border flag is on.
inline constexpr RipForm kFullRipForm{true, true, true, false, "$XY$"};
inline constexpr RipForm kCompatRipForm{false, false, false, true, "$X$:$Y$"};
inline const RipForm& RipTerminalForm() {
  return CallInfo().ripTerminal == RipTerminal::kCompat ? kCompatRipForm : kFullRipForm;
}

}  // namespace door
