#include "pc/runtime/textfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc::rt {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  TextReader r = TextReader::FromBytes(std::vector<uint8_t>(text.begin(), text.end()));
  std::vector<std::string> out;
  std::string line;
  while (r.ReadLine(line)) out.push_back(line);
  return out;
}

TEST(TextReader, LineEndsAndEndOfFile) {
  using V = std::vector<std::string>;
  struct Case {
    std::string in;
    V out;
  };
  const Case cases[] = {
      {"", V{}},
      {"COM2:\r\n2400\r\n", V{"COM2:", "2400"}},
      {"a\nb\nc", V{"a", "b", "c"}},
      {"a\rb\r\n\r\nc\n", V{"a", "b", "", "c"}},
      {"one\r\ntwo\x1Athree\r\n", V{"one", "two"}},
      {"\x1A", V{}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.in), c.out) << c.in;
}

TEST(TextReader, LongLineIsCutAndRestSkipped) {
  std::string longLine(300, 'x');
  auto lines = Lines(longLine + "\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
}

TEST(TextReader, ReadsAcrossBufferRefills) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line" + std::to_string(i) + "\r\n";
  auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 400u);
  EXPECT_EQ(lines[399], "line399");
}

}  // namespace
}  // namespace pc::rt
