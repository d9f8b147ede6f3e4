/*
 * Turns a terminal's raw bytes into PC key pairs and mouse reports. Feed adds each byte to
 * pending_ and lets Decode try it at once: mouse reports first, then the known sequences, Alt
 * keys, unknown sequences to skip, UTF-8 and plain bytes. What might still grow stays in pending_
 * between calls, so a sequence may be split across reads. The owner must call Flush after a pause
 * while Waiting is true, or a lone Esc key stays held until more input comes.
 */
#include "pc/host/terminal/keys.h"

#include <cctype>

#include "pc/bios/cp437.h"

namespace pc::host {

namespace {
constexpr uint8_t kEsc = 0x1B;
bios::Key Ext(uint8_t scan) { return bios::Key{0, scan}; }
}  // namespace

const std::vector<TerminalKey>& TerminalKeyTable() {
  using namespace bios::scan;
  // Built on the first call and then shared. The sysop console looks up each row's capability in
  // terminfo to add the terminal's own sequence.
  static const std::vector<TerminalKey> table = {
      {"Up", "kcuu1", {"\x1b[A", "\x1bOA"}, Ext(kUp)},
      {"Down", "kcud1", {"\x1b[B", "\x1bOB"}, Ext(kDown)},
      {"Right", "kcuf1", {"\x1b[C", "\x1bOC"}, Ext(kRight)},
      {"Left", "kcub1", {"\x1b[D", "\x1bOD"}, Ext(kLeft)},
      {"Home", "khome", {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"}, Ext(kHome)},
      {"End", "kend", {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"}, Ext(kEnd)},
      {"PgUp", "kpp", {"\x1b[5~"}, Ext(kPgUp)},
      {"PgDn", "knp", {"\x1b[6~"}, Ext(kPgDn)},
      {"Ins", "kich1", {"\x1b[2~"}, Ext(kIns)},
      {"Del", "kdch1", {"\x1b[3~"}, Ext(kDel)},
      {"F1", "kf1", {"\x1bOP", "\x1b[11~", "\x1b[[A"}, Ext(0x3B)},
      {"F2", "kf2", {"\x1bOQ", "\x1b[12~", "\x1b[[B"}, Ext(0x3C)},
      {"F3", "kf3", {"\x1bOR", "\x1b[13~", "\x1b[[C"}, Ext(0x3D)},
      {"F4", "kf4", {"\x1bOS", "\x1b[14~", "\x1b[[D"}, Ext(0x3E)},
      {"F5", "kf5", {"\x1b[15~", "\x1b[[E"}, Ext(0x3F)},
      {"F6", "kf6", {"\x1b[17~"}, Ext(0x40)},
      {"F7", "kf7", {"\x1b[18~"}, Ext(0x41)},
      {"F8", "kf8", {"\x1b[19~"}, Ext(0x42)},
      {"F9", "kf9", {"\x1b[20~"}, Ext(0x43)},
      {"F10", "kf10", {"\x1b[21~"}, Ext(0x44)},
      // xterm names Shift-F1..F10 F13..F22.
      {"Shift-F1", "kf13", {"\x1b[1;2P", "\x1bO2P"}, Ext(0x54)},
      {"Shift-F2", "kf14", {"\x1b[1;2Q", "\x1bO2Q"}, Ext(0x55)},
      {"Shift-F3", "kf15", {"\x1b[1;2R", "\x1bO2R"}, Ext(0x56)},
      {"Shift-F4", "kf16", {"\x1b[1;2S", "\x1bO2S"}, Ext(0x57)},
      {"Shift-F5", "kf17", {"\x1b[15;2~"}, Ext(0x58)},
      {"Shift-F6", "kf18", {"\x1b[17;2~"}, Ext(0x59)},
      {"Shift-F7", "kf19", {"\x1b[18;2~"}, Ext(0x5A)},
      {"Shift-F8", "kf20", {"\x1b[19;2~"}, Ext(0x5B)},
      {"Shift-F9", "kf21", {"\x1b[20;2~"}, Ext(0x5C)},
      {"Shift-F10", "kf22", {"\x1b[21;2~"}, Ext(0x5D)},
      {"Shift-Tab", "kcbt", {"\x1b[Z"}, Ext(0x0F)},
      {"Ctrl-Home", "kHOM5", {"\x1b[1;5H", "\x1b[7^"}, Ext(kCtrlHome)},
      {"Ctrl-End", "kEND5", {"\x1b[1;5F", "\x1b[8^"}, Ext(kCtrlEnd)},
      {"Ctrl-PgUp", "kPRV5", {"\x1b[5;5~", "\x1b[5^"}, Ext(kCtrlPgUp)},
      {"Ctrl-PgDn", "kNXT5", {"\x1b[6;5~", "\x1b[6^"}, Ext(kCtrlPgDn)},
      {"Ctrl-Left", "kLFT5", {"\x1b[1;5D", "\x1b[5D", "\x1bOd"}, Ext(kCtrlLeft)},
      {"Ctrl-Right", "kRIT5", {"\x1b[1;5C", "\x1b[5C", "\x1bOc"}, Ext(kCtrlRight)},
  };
  return table;
}

bios::Key KeyOfByte(uint8_t byte) {
  // Terminals send DEL (or ^H) for the Backspace key; the PC gives 08h.
  if (byte == 0x7F || byte == 0x08) return bios::Key{0x08, 0x0E};
  // Ctrl-@ is Ctrl-2 on a PC: ASCII 0, scan 03h.
  if (byte == 0x00) return bios::Key{0x00, 0x03};
  return bios::KeyOfChar(byte);
}

bios::Key AltKeyOf(uint8_t ch) {
  if (std::isalpha(ch)) return bios::Key{0, bios::ScanCodeOfChar(ch)};
  if (ch >= '1' && ch <= '9') return bios::Key{0, uint8_t(bios::scan::kAlt1 + (ch - '1'))};
  if (ch == '0') return bios::Key{0, 0x81};
  if (ch == '-') return bios::Key{0, 0x82};
  if (ch == '=') return bios::Key{0, 0x83};
  return bios::Key{0, 0};
}

KeyDecoder::KeyDecoder() {
  for (const TerminalKey& k : TerminalKeyTable())
    for (const std::string& s : k.sequences) seqs_.emplace_back(s, k.key);
}

void KeyDecoder::AddSequence(std::string seq, bios::Key key) {
  // Lookup sees only strings of two bytes or more that start with ESC, so anything else could
  // never match.
  if (seq.size() < 2 || uint8_t(seq[0]) != kEsc) return;  // only escape sequences
  for (auto& [s, k] : seqs_)
    if (s == seq) return;  // the built-in meaning stays
  seqs_.emplace_back(std::move(seq), key);
}

// Compares the whole of s and writes key only on kFull. A prefix is merely noted while the scan
// goes on, because a later entry may still match in full.
KeyDecoder::Match KeyDecoder::Lookup(std::string_view s, bios::Key& key) const {
  Match m = Match::kNone;
  for (const auto& [seq, k] : seqs_) {
    if (seq == s) {
      key = k;
      return Match::kFull;
    }
    if (seq.size() > s.size() && seq.compare(0, s.size(), s) == 0) m = Match::kPrefix;
  }
  return m;
}

void KeyDecoder::Emit(std::vector<TermEvent>& out, uint8_t byte) {
  TermEvent e;
  e.key = KeyOfByte(byte);
  out.push_back(e);
}

// Mouse reports: SGR (ESC [ < b ; x ; y M|m) and X10 (ESC [ M b x y).
bool KeyDecoder::DecodeMouse(std::vector<TermEvent>& out, bool& needMore) {
  // True means the front of pending_ was a mouse report, whole, partial or spoilt, so Decode must
  // not try it as a key.
  needMore = false;
  const std::string& p = pending_;
  int b = 0, x = 0, y = 0;
  bool release = false;
  size_t used = 0;
  // ESC [ < 0 ; 10 ; 5 M is the left button pressed at column 9, row 4, counted from 0; the same
  // with m at the end releases it.
  if (p.compare(0, 3, "\x1b[<") == 0) {
    int vals[3] = {0, 0, 0};
    int n = 0;
    size_t i = 3;
    bool digits = false;
    for (; i < p.size(); ++i) {
      char c = p[i];
      if (std::isdigit(uint8_t(c))) {
        // Further digits are ignored once the value reaches 100000, so a long run of them cannot
        // overflow the int.
        if (vals[n] < 100000) vals[n] = vals[n] * 10 + (c - '0');
        digits = true;
      } else if (c == ';' && n < 2 && digits) {
        ++n;
        digits = false;
      } else if ((c == 'M' || c == 'm') && n == 2 && digits) {
        break;
      } else {
        // Not a report after all: drop what was read.
        pending_.erase(0, i + 1);
        return true;
      }
    }
    if (i >= p.size()) {
      // A report still unfinished at 32 bytes is thrown away, which keeps pending_ bounded.
      needMore = p.size() < 32;
      if (!needMore) pending_.clear();
      return true;
    }
    b = vals[0];
    x = vals[1];
    y = vals[2];
    release = p[i] == 'm';
    used = i + 1;
  } else if (p.compare(0, 3, "\x1b[M") == 0) {
    if (p.size() < 6) {
      needMore = true;
      return true;
    }
    // X10 sends each value plus 32: the bytes 20h 21h 21h are the left button at column 0, row 0.
    b = uint8_t(p[3]) - 32;
    x = uint8_t(p[4]) - 32;
    y = uint8_t(p[5]) - 32;
    if ((b & 3) == 3 && !(b & 64)) release = true;  // X10 release: no button named
    used = 6;
  } else {
    return false;
  }
  pending_.erase(0, used);
  if (b & 64) return true;  // wheel: not a button the driver has
  static constexpr uint16_t kButtonOf[4] = {bios::kLeftButton, bios::kMiddleButton, bios::kRightButton, 0};
  uint16_t bit = kButtonOf[b & 3];
  if (release) {
    // A release that names no button clears them all, since X10 does not say which one went up.
    held_ = bit ? uint16_t(held_ & ~bit) : 0;
  } else if (!(b & 32)) {
    // Only a press gets here; a move carries bit 32 and reports its new position with held_
    // unchanged.
    held_ |= bit;
  }
  TermEvent e;
  e.kind = TermEvent::kMouse;
  e.mouse = MouseReport{held_, x - 1, y - 1};
  out.push_back(e);
  return true;
}

// Works from the front of pending_ until it is empty or, with final false, until the rest could
// still become something longer. With final true nothing stays held: a partial mouse report, CSI
// sequence or UTF-8 character is dropped.
void KeyDecoder::Decode(std::vector<TermEvent>& out, bool final) {
  while (!pending_.empty()) {
    uint8_t first = uint8_t(pending_[0]);
    if (first == kEsc) {
      if (pending_.size() == 1) {
        if (!final) return;
        out.push_back(TermEvent{TermEvent::kKey, bios::Key{kEsc, 0x01}, {}});
        pending_.clear();
        return;
      }
      bool needMore = false;
      if (DecodeMouse(out, needMore)) {
        if (needMore && !final) return;
        if (needMore) pending_.clear();
        continue;
      }
      bios::Key key;
      Match m = Lookup(pending_, key);
      if (m == Match::kFull) {
        out.push_back(TermEvent{TermEvent::kKey, key, {}});
        pending_.clear();
        continue;
      }
      if (m == Match::kPrefix && !final) return;
      uint8_t second = uint8_t(pending_[1]);
      // ESC a begins no known sequence, so it is Alt-A at once; ESC O could start a function key,
      // so it counts as Alt-O only when final. ESC [ has no Alt key and goes on below.
      if (pending_.size() == 2 && (m == Match::kNone || final)) {
        bios::Key alt = AltKeyOf(second);
        if (alt.scan != 0) {
          out.push_back(TermEvent{TermEvent::kKey, alt, {}});
          pending_.clear();
          continue;
        }
      }
      if ((second == '[' || second == 'O') && pending_.size() > 2) {
        // An escape sequence of a key we do not know: skip it whole (CSI up
        // to its final byte, SS3 and one character), never type it.
        size_t end = 2;
        if (second == '[') {
          while (end < pending_.size() && !(pending_[end] >= 0x40 && pending_[end] <= 0x7E)) ++end;
          if (end >= pending_.size()) {
            if (!final) return;
            pending_.clear();
            continue;
          }
        }
        pending_.erase(0, end + 1);
        continue;
      }
      // ESC and something else: the Esc key, then the rest as typed.
      out.push_back(TermEvent{TermEvent::kKey, bios::Key{kEsc, 0x01}, {}});
      pending_.erase(0, 1);
      continue;
    }
    if (first >= 0x80) {
      // UTF-8: one character, shown by its code page 437 byte when it has one.
      size_t len = (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 1;
      if (len == 1) {
        pending_.erase(0, 1);
        continue;
      }
      if (pending_.size() < len) {
        if (!final) return;
        pending_.clear();
        return;
      }
      // Keeps the payload bits of the lead byte: C3h A9h has len 2, mask 1Fh and u = 3, then (3 <<
      // 6) | 29h = E9h, the é that code page 437 holds at 82h.
      char32_t u = first & (0x7F >> len);
      bool ok = true;
      for (size_t i = 1; i < len; ++i) {
        uint8_t c = uint8_t(pending_[i]);
        if ((c & 0xC0) != 0x80) ok = false;
        u = (u << 6) | (c & 0x3F);
      }
      // After a bad continuation byte only the lead byte goes, so the bytes behind it are decoded
      // afresh and typed text among them is kept.
      pending_.erase(0, ok ? len : 1);
      int cp = ok ? bios::UnicodeToCp437(u) : -1;
      // A character without a code of 80h or above gives no key at all here, where Utf8ToCp437
      // answers '?'.
      if (cp >= 0x80) out.push_back(TermEvent{TermEvent::kKey, bios::Key{uint8_t(cp), 0}, {}});
      continue;
    }
    Emit(out, first);
    pending_.erase(0, 1);
  }
}

std::vector<TermEvent> KeyDecoder::Feed(std::string_view bytes) {
  std::vector<TermEvent> out;
  // The bytes must go in one at a time: Lookup compares all of pending_, so a sequence with typed
  // text behind it in the same read would not match.
  for (char c : bytes) {
    // ESC while a sequence is held: what was held counts as typed.
    if (uint8_t(c) == kEsc && !pending_.empty()) Decode(out, true);
    pending_.push_back(c);
    Decode(out, false);
  }
  return out;
}

std::vector<TermEvent> KeyDecoder::Flush() {
  std::vector<TermEvent> out;
  Decode(out, true);
  return out;
}

}  // namespace pc::host
