#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/dos/service.h"
#include "pc/dos/service_internal.h"

namespace pc::dos {

// ---- directory search --------------------------------------------------------

namespace {

// Directory searches kept for FindNext; a program never ends a search, so
// the oldest is dropped beyond this.
constexpr size_t kMaxSearches = 64;

// The DTA as DOS fills it: bytes 0-20 are DOS's own (here: drive, pattern,
// mask, search number, entry index), then attribute, time, date, size, name.
constexpr size_t kDtaDrive = 0, kDtaPattern = 1, kDtaMask = 12, kDtaSearch = 13, kDtaIndex = 17;
constexpr size_t kDtaAttr = 21, kDtaTime = 22, kDtaDate = 24, kDtaFileSize = 26, kDtaName = 30;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p + 2, uint16_t(v >> 16));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A host name a DOS directory entry can hold: 8.3, nothing DOS forbids, no
// blanks, no trailing dot.
bool FitsDos(const std::string& name) {
  char entry[11];
  if (name == "." || name == "..") return true;
  return IsValidName(name, false) && name.find(' ') == std::string::npos && name.back() != '.' &&
         ToEntryName(name, false, entry);
}

}  // namespace

void DosService::FillDta(uint8_t* dta, const Search& s, size_t index, uint32_t id) {
  const Search::Entry& e = s.entries[index];
  std::memset(dta, 0, kDtaSize);
  dta[kDtaDrive] = s.drive;
  std::memcpy(dta + kDtaPattern, s.pattern, 11);
  dta[kDtaMask] = s.mask;
  Put32(dta + kDtaSearch, id);
  Put32(dta + kDtaIndex, uint32_t(index));
  dta[kDtaAttr] = e.attr;
  Put16(dta + kDtaTime, e.time);
  Put16(dta + kDtaDate, e.date);
  Put32(dta + kDtaFileSize, e.size);
  std::memcpy(dta + kDtaName, e.name.data(), std::min<size_t>(e.name.size(), 12));
}

uint16_t DosService::FindFirst(const std::string& pattern, uint16_t attrMask, uint8_t* dta) {
  if (!dta) return kInvalidAccess;
  Target t;
  if (uint16_t err = files_.ResolveTarget(pattern, t, true)) return err;
  if (t.name.empty()) return kFileNotFound;
  Search s;
  s.drive = uint8_t(t.dir.drive + 1);
  s.mask = uint8_t(attrMask);
  // A pattern no 8.3 name can match finds nothing.
  if (!ToEntryName(t.name, true, s.pattern)) return kNoMoreFiles;
  DirHandle dir(opendir(t.dir.host.c_str()));
  if (!dir) return ErrorFromErrno(errno, kPathNotFound);
  // Without volume labels, a search for the label alone finds nothing.
  bool labelOnly = s.mask == kVolume;
  bool atRoot = t.dir.dirs.empty();
  while (dirent* d = labelOnly ? nullptr : readdir(dir.get())) {
    std::string name = d->d_name;
    if ((name == "." || name == "..") && atRoot) continue;  // a root has no such entries on DOS
    char entry[11];
    if (!FitsDos(name) || !ToEntryName(name, false, entry) || !EntryNameMatches(s.pattern, entry)) continue;
    struct stat st;
    if (stat(JoinHost(t.dir.host, name).c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    uint8_t attr = AttrOf(st);
    // Hidden, system and directory entries only when the mask asks for them.
    if (attr & (kHidden | kSystem | kDirectory) & ~s.mask) continue;
    Search::Entry e{name, attr, 0, 0, uint32_t(std::min<off_t>(st.st_size, 0xFFFFFFFF))};
    if (S_ISDIR(st.st_mode)) e.size = 0;
    PackTime(st.st_mtime, e.date, e.time);
    s.entries.push_back(std::move(e));
  }
  if (s.entries.empty()) return kNoMoreFiles;
  // Host directories have no order of their own: "." and ".." first as on
  // DOS, then by name, so that every run lists the same way.
  std::sort(s.entries.begin(), s.entries.end(), [](const auto& a, const auto& b) {
    bool da = a.name == "." || a.name == "..", db = b.name == "." || b.name == "..";
    if (da != db) return da;
    return a.name < b.name;
  });
  uint32_t id = nextSearch_++;
  if (nextSearch_ == 0) nextSearch_ = 1;
  FillDta(dta, s, 0, id);
  if (s.entries.size() > 1) {
    searches_[id] = std::move(s);
    while (searches_.size() > kMaxSearches) searches_.erase(searches_.begin());
  }
  return kOk;
}

uint16_t DosService::FindNext(uint8_t* dta) {
  if (!dta) return kInvalidAccess;
  auto it = searches_.find(Get32(dta + kDtaSearch));
  if (it == searches_.end()) return kNoMoreFiles;
  size_t index = size_t(Get32(dta + kDtaIndex)) + 1;
  if (index >= it->second.entries.size()) {
    searches_.erase(it);
    return kNoMoreFiles;
  }
  FillDta(dta, it->second, index, it->first);
  if (index + 1 == it->second.entries.size()) searches_.erase(it);
  return kOk;
}

}  // namespace pc::dos
