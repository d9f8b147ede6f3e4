/*
 * Hands a node its unread chat messages as coloured lines and marks them read in the same pass.
 * The record is read, walked from read position to write position and written back while byte 0 of
 * the file stays locked, so no one else who takes that lock can move the positions in between. The
 * file has to be opened through OpenBbsFiles beforehand.
 */
#include "bbsfiles/chat.h"

#include "bbsfiles/config.h"

namespace bbs {

InboxLines ReadChatInbox(int node, bool showHint) {
  InboxLines out;
  if (!ChatFileOpen() || node < 0 || node >= ChatRecordCount()) return out;
  door::RecFile& f = ChatFile();
  // Byte 0 of CHAT.KR2 guards every inbox (a no-op unless multinode).
  if (door::LockRegion(true, f.handle, 0, 1) != 0) return out;
  ChatRecord rec;
  ReadChatRecord(rec, node);
  uint8_t readPos = rec.Get(chat::readPos);
  const uint8_t writePos = rec.Get(chat::writePos);
  // Positions outside the ring (a damaged record) read as an empty inbox
  // and the record is left as it is.
  if (readPos < kChatSlots && writePos < kChatSlots && readPos != writePos) {
    std::string lastSender;
    int lastLine = -1;
    bool lastGroupNotice = false;
    // With readPos 4 and writePos 1 this visits slots 4 and 0, then stops.
    for (; readPos != writePos; readPos = uint8_t((readPos + 1) % kChatSlots)) {
      ChatEntry e = rec.Get(chat::slot(readPos));
      const int line = e.Get(chat::line);
      const std::string sender = e.Get(chat::sender);
      const std::string text = e.Get(chat::text);
      if (line != lastLine || sender != lastSender || out.empty()) {
        std::string number = std::to_string(line);
        // The test for empty output matters when the first sender is an empty string, which would
        // otherwise match the initial lastSender.
        if (!out.empty() && sender == lastSender)
          out.push_back({{number + ":", kInboxHeadingColour}});
        else
          out.push_back({{"Message from " + sender + " on line " + number, 0}});
        lastGroupNotice = !text.empty() && text[0] == '*';
        lastSender = sender;
        lastLine = line;
      }
      out.push_back({{" " + text, kInboxTextColour}});
    }
    if (showHint && !lastGroupNotice)
      out.push_back({{"To send a response, issue the Chat command from the BBS Main Menu.", 0}});
    rec.Set(chat::readPos, readPos);
    WriteChatRecord(rec, node);
  }
  door::LockRegion(false, f.handle, 0, 1);
  return out;
}

}  // namespace bbs
