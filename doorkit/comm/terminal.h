// The door's terminal layer: bytes to and from the caller through whichever
// back end carries them (the host BBS's service on interrupt 7Eh, or the
// door's own serial driver), keys merged from the caller, the local keyboard
// and the local mouse, the end of the program when the caller hangs up, and
// the RIPscrip terminal query.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "doorkit/comm/mouse.h"
#include "doorkit/startup/callinfo.h"
#include "pc/machine/regs.h"

namespace door {

inline constexpr uint8_t kKeyEsc = 27;

// The query sent to the caller's terminal, and the reply it must give:
// the template followed by six decimal digits.
inline constexpr std::string_view kRipQuery{"RIP?\x1b[!\r", 8};
inline constexpr std::string_view kRipReplyTemplate = "RIPSCRIP";
inline constexpr size_t kRipReplyLength = 14;

// Unit start: no hot-region list, the local mouse unused, no key from the
// mouse, no host video block, no remote console to swap.
void TerminalStart();

// True under the Kestrune BBS: every operation goes to interrupt 7Eh.
bool HostServiceMode();

// ---- the two-way dispatch (host service, or the serial driver) ----

// Ends the program with exit code 1 when a remote caller's carrier is gone
// (exit procedures still run; CallerLineGone says when with a message). Does nothing in
// local mode or with carrier checking off (-n; never under the host, nor in
// a library form without that option).
void CheckCarrier();
void WaitOutputDrained();
bool RemoteKeyReady();
uint8_t RemoteReadChar();
void RemoteSendChar(uint8_t ch);
void PurgeRemoteInput();

// ---- keys ----

// The local keyboard's next key, else the caller's next key, else ESC. An
// extended key comes as 0, then its scan code: a local one, and a caller's
// key sent as an escape sequence (decoded as callerkeys.h says). Waits only
// for the rest of a caller's escape sequence (a lone ESC: kEscapeTicks).
uint8_t ReadAnyKey();

// A key's letter a-z in upper case; any other byte as it is.
uint8_t UpperCase(uint8_t k);

// Waits for a key from any source (see terminal.cpp for the steps) and
// returns one byte: upper-cased, an extended key as 128 + scan code, a hot
// region's code mapped to its key, ESC when the time limit or the
// inactivity limit ended the wait. The puzzle game's form returns
// ReadAnyKey's byte as it is.
uint8_t GetKey();

// Set by GetKey when its ESC came from the inactivity limit (nobody typed
// for the inactivity minutes).
bool CallerWasIdle();

// Set by GetKey when its key came from a local mouse click, and that click.
bool KeyCameFromMouse();
const MouseClick& LastKeyClick();

// Whether the local mouse is used (shown while GetKey waits), and the
// current hot-region list (none: nullptr). The presentation sets both.
void SetLocalMouseEnabled(bool on);
bool LocalMouseEnabled();
void SetHotRegionList(HotRegionList* list);
HotRegionList* CurrentHotRegions();

// The bell where the user is: "$BLIP$" for a RIP caller, byte 7 to a text
// caller, character 7 on the local screen in local mode.
void Beep();

// ---- terminal detection ----

struct RipReply {
  bool complete = false;  // 14 characters, all as they must be
  uint8_t major = 0, minor = 0, revision = 0;
};

// Whether the character at 0-based position `pos` of a reply may stand
// there: the template's character, or a digit past the template.
bool RipReplyCharFits(size_t pos, char c);
// The version in a collected reply.
RipReply ParseRipReply(std::string_view reply);

// Queries the caller's terminal up to `tries` times over the open serial
// port. True when it answered as a RIPscrip terminal with a major version
// above 0; the version comes back through the first three arguments (all
// 0 when not detected). Without an open port: false, nothing sent.
bool DetectRipTerminal(uint8_t& major, uint8_t& minor, uint8_t& revision, int tries);

// The kind of the caller's RIPscrip terminal, from the sysop's KRPC_RIP
// setting: "full" only when the sysop says so; "compat", "auto", unset or
// empty give compat. The reply cannot tell: RIPtermJS answers with vendor
// 00 like the reference terminal but lacks RIP_COPY_REGION, region text
// and pick lists, and the compat form shows the same pictures on a full
// terminal. `known` is false for any other setting, which then counts as
// "auto".
struct RipTerminalChoice {
  RipTerminal kind = RipTerminal::kCompat;
  bool known = true;
};
inline constexpr std::string_view kRipTerminalSetting = "KRPC_RIP";
RipTerminalChoice ChooseRipTerminal(std::optional<std::string_view> setting);

// ---- the host's console redirection, and local-only drawing ----

// Offsets in the host's control block.
inline constexpr size_t kHostHooksActive = 0x0A;
inline constexpr size_t kHostSavedVideoVector = 0x53;     // slot of int 10h
inline constexpr size_t kHostSavedKeyboardVector = 0x6B;  // slot of int 16h
inline constexpr size_t kHostBlockSize = kHostSavedKeyboardVector + 4;

// The host's control block as start-up fetched it (HostGetInfoBlock; 0:0
// when no host answered).
void SetHostVideoBlock(pc::FarPtr block);
pc::FarPtr HostVideoBlock();

// Exchanges the live interrupt 10h and 16h vectors with those saved in the
// host's block; nothing without a block or while its hooks are not active.
// Twice restores the state.
void SwapHostVideoHooks();
// SwapHostVideoHooks for a RIP caller under the host only.
void ToggleHostVideoHooks();

// The game's own remote console's vector swap, registered by that console
// (none until then).
using RemoteConsoleSwap = void (*)();
void SetRemoteConsoleSwap(RemoteConsoleSwap swap);

// One half of a bracket around drawing that must stay on the local screen:
// under the host ToggleHostVideoHooks, for a text caller under a drop file
// the remote console's swap; otherwise nothing. Called in pairs.
void LocalOnlyBracket();

// The bracket as a scope.
class LocalOnlyDrawing {
 public:
  LocalOnlyDrawing() { LocalOnlyBracket(); }
  ~LocalOnlyDrawing() { LocalOnlyBracket(); }
  LocalOnlyDrawing(const LocalOnlyDrawing&) = delete;
  LocalOnlyDrawing& operator=(const LocalOnlyDrawing&) = delete;
};

}  // namespace door
