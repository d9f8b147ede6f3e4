// RIPscrip commands in the bytes a caller received, read as a terminal reads
// them: lines from Ctrl-A to CR LF (a line ending in "\" goes on in the next
// one), commands from each unescaped "|", a backslash keeping the character
// after it as text. Bytes outside RIP lines (the query, ANSI) are skipped.
//
// For a game's tests: EXPECT_TRUE(kr::testing::NoRipCopyRegion(bytes)) checks
// that a terminal without RIP_COPY_REGION was never sent one, and
// EXPECT_TRUE(kr::testing::OnlyCompatRip(bytes)) that a compat terminal got
// nothing that SyncTERM or RIPtermJS lacks.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kr::testing {

struct RipCommand {
  std::string code;  // the level digit, if any, and the letter: "1G", "B", "@"
  std::string args;  // everything after the code, escapes resolved
};

// The logical RIP lines of a stream, continuations joined, without Ctrl-A.
inline std::vector<std::string> RipLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t at = bytes.find('\x01');
  while (at != std::string_view::npos) {
    std::string line;
    size_t p = at + 1;
    for (;;) {
      const size_t end = bytes.find("\r\n", p);
      std::string_view piece = bytes.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p);
      // A trailing backslash continues the line unless it is itself escaped.
      size_t slashes = 0;
      while (slashes < piece.size() && piece[piece.size() - 1 - slashes] == '\\') ++slashes;
      const bool continues = end != std::string_view::npos && slashes % 2 == 1;
      line.append(piece.substr(0, continues ? piece.size() - 1 : piece.size()));
      if (!continues) {
        p = end == std::string_view::npos ? bytes.size() : end + 2;
        break;
      }
      p = end + 2;
    }
    lines.push_back(std::move(line));
    at = bytes.find('\x01', p);
  }
  return lines;
}

inline std::vector<RipCommand> RipCommands(std::string_view bytes) {
  std::vector<RipCommand> out;
  for (const std::string& line : RipLines(bytes)) {
    RipCommand* cmd = nullptr;
    bool codeDone = false;
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (c == '|') {
        out.push_back({});
        cmd = &out.back();
        codeDone = false;
        continue;
      }
      if (!cmd) continue;
      if (c == '\\' && i + 1 < line.size()) c = line[++i];
      if (!codeDone) {
        cmd->code.push_back(c);
        // A level digit 1-9 comes before the letter.
        codeDone = !(cmd->code.size() == 1 && c >= '1' && c <= '9');
      } else {
        cmd->args.push_back(c);
      }
    }
  }
  return out;
}

inline size_t CountRipCommands(std::string_view bytes, std::string_view code) {
  size_t n = 0;
  for (const RipCommand& c : RipCommands(bytes)) n += c.code == code;
  return n;
}

// The MegaNum (base 36) parameter `index` of `width` digits each.
inline int32_t RipNumber(const RipCommand& c, size_t index, size_t width = 2) {
  int32_t v = 0;
  for (size_t i = index * width; i < (index + 1) * width && i < c.args.size(); ++i) {
    const char d = c.args[i];
    v = v * 36 + (d >= '0' && d <= '9' ? d - '0' : d >= 'A' && d <= 'Z' ? d - 'A' + 10 : 0);
  }
  return v;
}

inline ::testing::AssertionResult NoRipCopyRegion(std::string_view bytes) {
  const size_t n = CountRipCommands(bytes, "1G");
  if (n == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << n << " RIP_COPY_REGION (|1G) sent";
}

// A host text as SyncTERM sends it for the pointer at (x, y): "$X$" and
// "$Y$" in decimal (four digits), "$XY$" in hexadecimal ("%04x:%04x"), and
// "^" before a letter as that control key.
inline std::string SyncTermHostText(std::string_view text, int x, int y) {
  std::string out;
  char buf[16];
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("$XY$")) {
      std::snprintf(buf, sizeof buf, "%04x:%04x", unsigned(x), unsigned(y));
      out += buf;
      i += 3;
    } else if (rest.starts_with("$X$") || rest.starts_with("$Y$")) {
      std::snprintf(buf, sizeof buf, "%04d", rest[1] == 'X' ? x : y);
      out += buf;
      i += 2;
    } else if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '@' && text[i + 1] <= '_') {
      out += char(text[++i] - '@');
    } else {
      out += text[i];
    }
  }
  return out;
}

// The mouse fields (RIP_MOUSE) a terminal holds after `bytes`: RIP_KILL_
// MOUSE_FIELDS (|1K) drops them all, "$SMF$" keeps a copy and "$RMF$" puts
// the copy back. Buttons are not counted.
inline std::vector<RipCommand> LiveMouseFields(std::string_view bytes) {
  std::vector<RipCommand> live, saved;
  for (const RipCommand& c : RipCommands(bytes)) {
    if (c.code == "1M" && c.args.size() >= 17) {
      live.push_back(c);
    } else if (c.code == "1K") {
      live.clear();
    } else if (c.code == "1\x1b" && c.args.ends_with("$SMF$")) {
      saved = live;
    } else if (c.code == "1\x1b" && c.args.ends_with("$RMF$")) {
      live = saved;
    }
  }
  return live;
}

// SyncTERM's answer to a click at (x, y): the host text of the live mouse
// field that holds the point (the last one made); "" when none does.
inline std::string SyncTermClick(std::string_view bytes, int x, int y) {
  std::string text;
  for (const RipCommand& c : LiveMouseFields(bytes)) {
    if (x >= RipNumber(c, 1) && y >= RipNumber(c, 2) && x <= RipNumber(c, 3) && y <= RipNumber(c, 4))
      text = c.args.substr(17);
  }
  return SyncTermHostText(text, x, y);
}

// SyncTERM's answer to `key` with the pointer at (x, y): the host text of
// the last button (RIP_BUTTON) sent with that hot key; "" when none.
inline std::string SyncTermHotKey(std::string_view bytes, int key, int x, int y) {
  std::string text;
  for (const RipCommand& c : RipCommands(bytes)) {
    if (c.code != "1U" || c.args.size() < 12 || RipNumber(c, 4) != key) continue;
    const std::string label = c.args.substr(12);
    const size_t first = label.find("<>");
    const size_t second = first == std::string::npos ? first : label.find("<>", first + 2);
    text = second == std::string::npos ? "" : label.substr(second + 2);
  }
  return SyncTermHostText(text, x, y);
}

// Nothing that SyncTERM or RIPtermJS lacks or gets wrong: no RIP_COPY_REGION
// (|1G), no region text (|1T, |1t, |1E), no pick list in a query, no "$XY$"
// (SyncTERM's is hexadecimal) in any host text, and no RIP_RESET_WINDOWS
// (|*) but in the last line, the exit's.
inline ::testing::AssertionResult OnlyCompatRip(std::string_view bytes) {
  const std::vector<std::string> lines = RipLines(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string one = "\x01" + lines[i] + "\r\n";
    for (const RipCommand& c : RipCommands(one)) {
      for (const char* code : {"1G", "1T", "1t", "1E"})
        if (c.code == code) return ::testing::AssertionFailure() << "|" << code << " in line " << i << ": " << lines[i];
      if (c.code == "*" && i + 1 < lines.size())
        return ::testing::AssertionFailure() << "|* before the exit, in line " << i << ": " << lines[i];
      if (c.code == "1\x1b" && c.args.find("((") != std::string::npos)
        return ::testing::AssertionFailure() << "a pick list in line " << i << ": " << lines[i];
      if (c.args.find("$XY$") != std::string::npos)
        return ::testing::AssertionFailure() << "$XY$ in line " << i << ": " << lines[i];
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kr::testing
