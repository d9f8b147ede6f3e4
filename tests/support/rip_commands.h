// RIPscrip commands in the bytes a caller received, read as a terminal reads
// them: lines from Ctrl-A to CR LF (a line ending in "\" goes on in the next
// one), commands from each unescaped "|", a backslash keeping the character
// after it as text. Bytes outside RIP lines (the query, ANSI) are skipped.
//
// For a game's tests: EXPECT_TRUE(kr::testing::NoRipCopyRegion(bytes)) checks
// that a terminal without RIP_COPY_REGION was never sent one.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace kr::testing
