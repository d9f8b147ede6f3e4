/*
 * Tests ReadChatInbox against a chat file built by hand. PutInbox writes the file with one node's
 * record filled, Read opens and reads it inside a program run, and Texts flattens the coloured
 * spans to "text{colour}" so that whole lines compare as strings.
 */
#include "bbsfiles/chat.h"

#include <gtest/gtest.h>

#include "bbsfiles/config.h"
#include "tests/doorkit/files/files_fixture.h"

namespace bbs {
namespace {

using door::testing::ReadHostFile;
using door::testing::WriteHostFile;

class ChatTest : public door::testing::FilesTest {
 protected:
  void SetUp() override {
    ConfigRecord c;
    c.Set(cfg::version, 400);
    c.Set(cfg::thisNode, 1);
    c.Set(cfg::nodeCount, 2);
    c.Set(cfg::dataDir, dir_.Dos());
    c.Set(cfg::stepEDone, true);
    c.Set(cfg::stepFDone, true);
    WriteHostFile(dir_.Host("CONFIG.KR2"), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
  }
  // Slots are given as ring index, line, sender and text. The file is replaced whole with three
  // 512-byte records, so node must be 0 to 2.
  void PutInbox(int node, uint8_t readPos, uint8_t writePos,
                const std::vector<std::tuple<int, uint16_t, std::string, std::string>>& slots) {
    ChatRecord r;
    r.Set(chat::readPos, readPos);
    r.Set(chat::writePos, writePos);
    for (auto& [j, line, sender, text] : slots) {
      ChatEntry e;
      e.Set(chat::line, line);
      e.Set(chat::sender, sender);
      e.Set(chat::text, text);
      r.Set(chat::slot(j), e);
    }
    auto b = std::vector<uint8_t>(3 * 512, 0);
    std::copy(r.bytes.begin(), r.bytes.end(), b.begin() + node * 512);
    WriteHostFile(dir_.Host("CHAT.KR2"), b);
  }
  static std::vector<std::string> Texts(const InboxLines& lines) {
    std::vector<std::string> out;
    for (auto& l : lines) {
      std::string s;
      for (auto& span : l) s += span.text + "{" + std::to_string(span.colour) + "}";
      out.push_back(s);
    }
    return out;
  }
  InboxLines Read(int node, bool hint) {
    InboxLines lines;
    Run([&] {
      BbsFilesInit();
      HomeDirectory() = dir_.Dos();
      // A failed ASSERT leaves only this lambda: the caller then gets empty lines, besides the
      // reported failure.
      ASSERT_TRUE(OpenBbsFiles(kConfigFile | kChatFile));
      lines = ReadChatInbox(node, hint);
      CloseBbsFiles();
    });
    return lines;
  }
};

TEST_F(ChatTest, UnreadMessagesAroundTheRingGroupedByLine) {
  PutInbox(
      1, 3, 2,
      {{3, 2, "ANN", "hello"}, {4, 2, "ANN", "are you there"}, {0, 3, "ANN", "me again"}, {1, 4, "BOB", "*notice"}});
  EXPECT_EQ(Texts(Read(1, true)),
            (std::vector<std::string>{"Message from ANN on line 2{0}", " hello{8}", " are you there{8}", "3:{10}",
                                      " me again{8}", "Message from BOB on line 4{0}", " *notice{8}"}));
  auto b = ReadHostFile(dir_.Host("CHAT.KR2"));
  EXPECT_EQ(b[512 + 1], 2);  // read position caught up
  EXPECT_TRUE(Read(1, true).empty());
}

TEST_F(ChatTest, ReplyHintUnlessNoticeOrHintOff) {
  PutInbox(2, 0, 1, {{0, 1, "ANN", "hi"}});
  auto lines = Texts(Read(2, true));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "To send a response, issue the Chat command from the BBS Main Menu.{0}");
  // Written again because the first read moved the read position past the message.
  PutInbox(2, 0, 1, {{0, 1, "ANN", "hi"}});
  EXPECT_EQ(Read(2, false).size(), 2u);
}

// Position 9 is not a ring slot, and node 7 lies beyond the file's three records. Comparing the
// whole file shows that neither read moved a position.
TEST_F(ChatTest, PositionsOutsideTheRingReadAsEmptyAndChangeNothing) {
  PutInbox(1, 9, 2, {{0, 1, "ANN", "hi"}});
  auto before = ReadHostFile(dir_.Host("CHAT.KR2"));
  EXPECT_TRUE(Read(1, true).empty());
  EXPECT_TRUE(Read(7, true).empty());
  EXPECT_EQ(ReadHostFile(dir_.Host("CHAT.KR2")), before);
}

}  // namespace
}  // namespace bbs
