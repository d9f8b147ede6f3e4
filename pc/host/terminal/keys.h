// Terminal input decoded as a PC keyboard and mouse give it: the bytes a
// terminal sends become (ASCII, scan code) pairs and mouse reports.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bios/keyboard.h"
#include "pc/bios/mouse.h"

namespace pc::host {

// One key of the table: the terminal sequences that mean it (xterm, VT220
// and Linux console forms), the terminfo capability that names it, and the
// pair a PC keyboard gives.
struct TerminalKey {
  const char* name;
  const char* capability;  // nullptr when terminfo has no name for it
  std::vector<std::string> sequences;
  bios::Key key;
};

// The table of keys that arrive as escape sequences.
const std::vector<TerminalKey>& TerminalKeyTable();

// A mouse report: buttons held (bios::kLeftButton ...) and the cell under
// the pointer, 0-based.
struct MouseReport {
  uint16_t buttons = 0;
  int col = 0, row = 0;
  friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

struct TermEvent {
  enum Kind { kKey, kMouse } kind = kKey;
  bios::Key key{};
  MouseReport mouse{};
  friend bool operator==(const TermEvent&, const TermEvent&) = default;
};

class KeyDecoder {
 public:
  KeyDecoder();
  // A further sequence for a key (from the terminal's terminfo entry).
  void AddSequence(std::string seq, bios::Key key);

  // Bytes in; the keys and reports they complete come out. A lone ESC or
  // an unfinished sequence waits for more bytes or for Flush().
  std::vector<TermEvent> Feed(std::string_view bytes);
  // No more bytes came in time: what is held counts as typed (ESC alone is
  // the Esc key, ESC and a letter Alt and that letter).
  std::vector<TermEvent> Flush();
  bool Waiting() const { return !pending_.empty(); }

 private:
  enum class Match { kNone, kPrefix, kFull };
  void Decode(std::vector<TermEvent>& out, bool final);
  Match Lookup(std::string_view s, bios::Key& key) const;
  bool DecodeMouse(std::vector<TermEvent>& out, bool& needMore);
  void Emit(std::vector<TermEvent>& out, uint8_t byte);
  std::vector<std::pair<std::string, bios::Key>> seqs_;
  std::string pending_;
  uint16_t held_ = 0;  // mouse buttons down
};

// The pair a single typed byte gives (control characters, Backspace as
// 7Fh or 08h, Enter, Tab, printable ASCII).
bios::Key KeyOfByte(uint8_t byte);
// Alt and a typed character, when the PC has that key (letters, digits,
// - and =); ASCII 0 with scan 0 when it has not.
bios::Key AltKeyOf(uint8_t ch);

}  // namespace pc::host
