// The caller's keys as today's terminals send them: the escape sequences of
// cursor, editing and function keys (VT100/VT220, xterm, ANSI-BBS terminals
// such as SyncTERM, the Linux console) decoded into the pairs a PC keyboard
// gives (ASCII 0 and the scan code). One decoder for every path a caller's
// keys take: the ANSI remote console's keyboard hook (text callers) and
// GetKey's reading of the line (RIPscrip callers, and callers under the host
// BBS).
//
// The line is read through a small read-ahead, so that bytes looked at
// after an ESC and found not to belong to a sequence come out next, as
// typed, in order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/bios/keyboard.h"

namespace door {

// After an ESC, how long (BIOS ticks) the byte that could start a sequence
// may take; a lone ESC is the Esc key once it has passed. Short, so that Esc
// answers at once (a terminal sends a key's sequence in one write). The
// rest of a started sequence may take up to kSequenceTicks.
inline constexpr uint32_t kEscapeTicks = 2;
inline constexpr uint32_t kSequenceTicks = 8;
// A sequence longer than this is nobody's key: it is dropped.
inline constexpr size_t kMaxSequence = 32;

// What a run of bytes that begins with ESC is.
struct KeySequence {
  enum Kind : uint8_t {
    kKey,         // a key's sequence: `key`, `length` bytes
    kIncomplete,  // could still become one: more bytes are needed
    kNoKey,       // a whole control sequence of no key: `length` bytes to drop
    kPlainEsc,    // ESC is not followed by CSI or SS3: ESC alone is the key
  } kind = kPlainEsc;
  pc::bios::Key key{};
  size_t length = 0;
};

// The table, as a pure function of the bytes (bytes[0] is ESC).
KeySequence MatchKeySequence(std::string_view bytes);

// ---- the caller's line with its read-ahead ----

// Unit start, and whenever the caller's input is purged: nothing read ahead.
void ClearCallerReadAhead();
// A byte is waiting: read ahead, or on the line.
bool CallerByteWaiting();
// Bytes looked at and not yet taken.
bool CallerBytesReadAhead();
// The next byte without taking it; only when CallerByteWaiting().
uint8_t PeekCallerByte();
// The next byte; only when CallerByteWaiting().
uint8_t TakeCallerByte();
// Waits up to `ticks` BIOS ticks (giving time away) for a byte.
bool WaitForCallerByte(uint32_t ticks);

// Having taken an ESC from the caller: reads its sequence and returns the
// key it stands for; ESC (01h scan) when nothing or no sequence follows in
// time; nothing when the bytes were a control sequence of no key (dropped
// whole). Bytes that turned out not to belong come out next.
std::optional<pc::bios::Key> ReadEscapeSequence();

}  // namespace door
