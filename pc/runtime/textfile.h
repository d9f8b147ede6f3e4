// Reading text files by lines, as DOS programs read drop files and lists:
// lines end with CR LF, LF or CR; a line longer than 255 characters is cut
// (the rest of it skipped); ^Z ends the file.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pc::rt {

inline constexpr size_t kMaxTextLine = 255;

class TextReader {
 public:
  // `read` fills up to n bytes and returns how many (0 at end of file).
  using ReadFn = std::function<size_t(uint8_t* buf, size_t n)>;
  explicit TextReader(ReadFn read) : read_(std::move(read)) {}
  // Over bytes in memory.
  static TextReader FromBytes(std::vector<uint8_t> bytes);

  // The next line without its end; false at end of file.
  bool ReadLine(std::string& line);
  bool Eof();

 private:
  int Peek();
  int Get();
  ReadFn read_;
  uint8_t buf_[512];
  size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
  std::shared_ptr<std::vector<uint8_t>> owned_;
};

}  // namespace pc::rt
