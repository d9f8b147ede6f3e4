/*
 * Cuts a byte source into lines: Peek refills the 512-byte buffer and decides the end of file, Get
 * consumes what Peek saw, and ReadLine is built on both.
 */
#include "pc/runtime/textfile.h"

#include <algorithm>
#include <cstring>

namespace pc::rt {

TextReader TextReader::FromBytes(std::vector<uint8_t> bytes) {
  // Shared, because copying a std::function copies its captures: copied readers keep one position.
  auto data = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  auto pos = std::make_shared<size_t>(0);
  TextReader r([data, pos](uint8_t* buf, size_t n) {
    size_t take = std::min(n, data->size() - *pos);
    if (take == 0) return size_t(0);
    std::memcpy(buf, data->data() + *pos, take);
    *pos += take;
    return take;
  });
  return r;
}

int TextReader::Peek() {
  if (eof_) return -1;
  if (pos_ == len_) {
    len_ = read_ ? read_(buf_, sizeof buf_) : 0;
    pos_ = 0;
    if (len_ == 0) {
      eof_ = true;
      return -1;
    }
  }
  if (buf_[pos_] == 0x1A) {  // ^Z: end of a DOS text file
    eof_ = true;
    return -1;
  }
  return buf_[pos_];
}

int TextReader::Get() {
  int c = Peek();
  if (c >= 0) ++pos_;
  return c;
}

bool TextReader::Eof() { return Peek() < 0; }

bool TextReader::ReadLine(std::string& line) {
  line.clear();
  // False only when nothing is left; a last line without an end still counts.
  if (Peek() < 0) return false;
  for (;;) {
    int c = Get();
    if (c < 0 || c == '\n') break;
    if (c == '\r') {
      // Peek may refill here, so a CR LF split between two buffers remains one line end.
      if (Peek() == '\n') Get();
      break;
    }
    if (line.size() < kMaxTextLine) line.push_back(char(c));
  }
  return true;
}

}  // namespace pc::rt
