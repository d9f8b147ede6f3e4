// Reading a node's chat inbox: the ring of five messages in its CHAT.KR2
// record, taken under a one-byte lock and marked read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bbs {

// One piece of text in a colour (0 = the current colour).
struct InboxSpan {
  std::string text;
  uint8_t colour = 0;
};
// Lines to show, each starting on a new line.
using InboxLines = std::vector<std::vector<InboxSpan>>;

inline constexpr uint8_t kInboxHeadingColour = 10;
inline constexpr uint8_t kInboxTextColour = 8;

// Takes the unread messages of `node` (CHAT.KR2 open) and returns what to
// show: a heading per group of consecutive messages from one line, each
// text after a space, and the reply hint unless the last group's first
// text starts with "*" or `showHint` is false. Empty when nothing was
// unread. The record's read position is moved to its write position.
InboxLines ReadChatInbox(int node, bool showHint);

}  // namespace bbs
