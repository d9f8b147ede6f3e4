// What the parts of the DOS service share: the records behind its handles
// and searches, and a host file's status in DOS terms.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "pc/dos/service.h"

namespace pc::dos {

// One open file, shared by the handles 45h made of it (DOS's system file
// table entry): position, sharing and region locks belong to it.
struct DosService::OpenFile {
  int fd = -1;
  int device = -1;     // 0-4: a standard device, no host file
  uint8_t access = 2;  // 0 read, 1 write, 2 both (what DOS allows)
  bool hostWritable = false;
  bool regular = false;
  std::vector<std::pair<uint32_t, uint32_t>> locks;  // offset, length
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

struct DosService::Search {
  struct Entry {
    std::string name;
    uint8_t attr;
    uint16_t date, time;
    uint32_t size;
  };
  uint8_t drive = 0;
  char pattern[11] = {};
  uint8_t mask = 0;
  std::vector<Entry> entries;
};

inline bool IsReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

inline uint8_t AttrOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return kDirectory;
  return IsReadOnly(st) ? kReadOnly : 0;
}

// Host file times as DOS packs them.
void PackTime(time_t t, uint16_t& date, uint16_t& time);
time_t UnpackTime(uint16_t date, uint16_t time);

}  // namespace pc::dos
