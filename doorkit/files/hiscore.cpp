#include "doorkit/files/hiscore.h"

#include <algorithm>
#include <vector>

#include "doorkit/comm/multitasker.h"
#include "doorkit/startup/callinfo.h"
#include "pc/dos/dos.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace door {

namespace {

constexpr size_t kNameMax = 25;

// One line on the local console and the end of the game run: a high-score
// file that cannot be used does not count as a failure of the door. `note`
// tells the sysop where the file is on the host, and why.
[[noreturn]] void Fail(const char* what, const std::string& fileName, const std::string& note) {
  pc::rt::WriteLn(std::string("Error ") + what + " " + fileName + note);
  pc::rt::Halt(0);
}

int32_t RecordOf(int table, int place) { return (table - 1) * kHiScorePlaces + place; }

// Opens of a file that another node is still creating: tried this often,
// this many ticks apart.
constexpr int kOpenAttempts = 10;
constexpr int kOpenRetryTicks = 9;

std::string DirectoryOf(const std::string& path) {
  const size_t end = path.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// The new file is built whole under a temporary name beside it and then
// renamed into place, which DOS refuses when a file of that name exists: the
// other nodes find no file or a whole one, never one half written, and a
// build that fails (a full disk) leaves nothing behind. The DOS error when
// the file could not be built, else 0; a file that another node put there
// first is used.
uint16_t CreateFile(HiScore& hs, int32_t places) {
  std::string temp;
  uint16_t handle = 0;
  if (uint16_t err = pc::dos::CreateTemp(DirectoryOf(hs.fileName), 0, temp, handle)) return err;
  pc::dos::Close(handle);

  RecFile& f = hs.file;
  RecFileAssign(f, temp);
  f.noteIoErrors = true;
  f.recordSize = kHiScoreRecordSize;
  f.dataOffset = kHiScoreUserHeaderSize;
  bool built = RecFileCreate(f, places);
  if (built) {
    // Every place empty: status FFh, the rest zeros; the user header zeros.
    std::vector<uint8_t> empty(size_t(places) * kHiScoreRecordSize);
    for (int32_t i = 0; i < places; ++i) HiScoreEntry::Empty().Encode(&empty[size_t(i) * kHiScoreRecordSize]);
    if (!empty.empty()) RecFileWriteAt(f, empty.data(), f.dataOffset, uint32_t(empty.size()));
    std::array<uint8_t, kHiScoreUserHeaderSize> zeros{};
    RecFileWriteAt(f, zeros.data(), int32_t(kRecFileHeaderSize), kHiScoreUserHeaderSize);
    RecFileCommit(f);
    built = f.ioError == 0;
  }
  RecFileClose(f);
  if (built && pc::dos::Rename(temp, hs.fileName) == 0) return 0;
  pc::dos::Delete(temp);
  if (built) return 0;
  return f.ioError ? f.ioError : uint16_t(pc::dos::kAccessDenied);
}

}  // namespace

// ---- entries ----

HiScoreEntry HiScoreEntry::Empty() {
  HiScoreEntry e;
  e.status = kEmpty;
  return e;
}

void HiScoreEntry::Encode(uint8_t* out) const {
  std::fill_n(out, kHiScoreRecordSize, 0);
  PutByte(out, 0, status);
  PutString(out, 1, kNameMax, name);
  PutTime(out, 27, time);
  PutDate(out, 29, date);
  std::copy(gameData.begin(), gameData.end(), out + 32);
}

HiScoreEntry HiScoreEntry::Decode(const uint8_t* in) {
  HiScoreEntry e;
  e.status = GetByte(in, 0);
  e.name = GetString(in, 1, kNameMax);
  e.time = GetTime(in, 27);
  e.date = GetDate(in, 29);
  std::copy_n(in + 32, kHiScoreGameDataSize, e.gameData.begin());
  return e;
}

// ---- the object ----

void HiScoreInit(HiScore& hs, const std::string& name, uint8_t tableCount) {
  hs.fileName = (ProgramDir() + name).substr(0, kHiScoreFileNameMax);
  RecFileAssign(hs.file, hs.fileName);
  hs.userHeader.fill(0);
  hs.tables = tableCount;
  hs.lastPlace = 0;
  hs.lastTable = 0;
}

void HiScoreOpen(HiScore& hs) {
  const int32_t places = int32_t(hs.tables) * kHiScorePlaces;
  const uint32_t fullSize = kRecFileHeaderSize + kHiScoreUserHeaderSize + uint32_t(places) * kHiScoreRecordSize;
  for (int attempt = 1;; ++attempt) {
    pc::dos::FindData found;
    bool exists = pc::dos::FindFirst(hs.fileName, 0x3F, found) == 0;
    // A file of no bytes is what an interrupted creation of an older run
    // left behind: it holds no scores and is made afresh.
    if (exists && found.size == 0) {
      pc::dos::Delete(hs.fileName);
      exists = false;
    }
    if (!exists)
      if (uint16_t err = CreateFile(hs, places)) {
        const std::string note = pc::dos::HostNoteOfError(hs.fileName, err);
        Fail("creating", hs.fileName, note.empty() ? "" : " (" + note + ")");
      }

    RecFileAssign(hs.file, hs.fileName);
    // A file whose records are not entries, or too few of them for the
    // tables, is not used at all rather than read out of step.
    if (RecFileOpen(hs.file) && hs.file.recordSize == kHiScoreRecordSize && RecFileRecordCount(hs.file) >= places)
      break;
    // Shorter than a new file: another node may still be writing it.
    const bool growing = RecFileLength(hs.file) < int32_t(fullSize) || !hs.file.open;
    RecFileClose(hs.file);
    if (!growing || attempt == kOpenAttempts)
      Fail("opening", hs.fileName, HostNoteOfSharedOpen(hs.fileName, "not a high-score file of this game"));
    DelayTicks(kOpenRetryTicks);
  }
  RecFileReadAt(hs.file, hs.userHeader.data(), int32_t(kRecFileHeaderSize), kHiScoreUserHeaderSize);
}

void HiScoreClose(HiScore& hs) { RecFileClose(hs.file); }

void HiScoreStampEntry(HiScoreEntry& e) {
  e = HiScoreEntry{};
  e.name = CallInfo().userName.substr(0, kNameMax);
  e.date = Today();
  e.time = Now();
}

HiScoreEntry HiScoreReadEntry(HiScore& hs, int table, int place) {
  if (!hs.file.open || table < 1 || table > hs.tables || place < 1 || place > kHiScorePlaces)
    return HiScoreEntry::Empty();
  std::array<uint8_t, kHiScoreRecordSize> buf{};
  RecFileReadRec(hs.file, RecordOf(table, place), buf.data());
  return HiScoreEntry::Decode(buf.data());
}

int HiScoreInsert(HiScore& hs, const HiScoreEntry& e, int table, const HiScoreBetter& better) {
  if (!hs.file.open || table < 1 || table > hs.tables) return 0;
  if (!RecFileLock(hs.file))
    Fail("locking", hs.fileName, HostNoteOfSharedOpen(hs.fileName, "locked by another program"));
  constexpr size_t kTableBytes = size_t(kHiScorePlaces) * kHiScoreRecordSize;
  std::array<uint8_t, kTableBytes> buf{};
  const int32_t at = hs.file.dataOffset + (RecordOf(table, 1) - 1) * int32_t(kHiScoreRecordSize);
  RecFileReadAt(hs.file, buf.data(), at, kTableBytes);
  std::array<HiScoreEntry, kHiScorePlaces> places;
  for (int i = 0; i < kHiScorePlaces; ++i)
    places[size_t(i)] = HiScoreEntry::Decode(&buf[size_t(i) * kHiScoreRecordSize]);

  int p = 0;
  for (int i = 0; i < kHiScorePlaces && p == 0; ++i)
    if (places[size_t(i)].empty() || better(e, places[size_t(i)])) p = i + 1;
  hs.lastPlace = 0;
  if (p != 0) {
    // Places p..9 move down one; place 10 falls out. The bytes of the moved
    // records go along unchanged.
    std::copy_backward(buf.begin() + ptrdiff_t(size_t(p - 1) * kHiScoreRecordSize),
                       buf.begin() + ptrdiff_t(size_t(kHiScorePlaces - 1) * kHiScoreRecordSize), buf.end());
    e.Encode(&buf[size_t(p - 1) * kHiScoreRecordSize]);
    RecFileWriteAt(hs.file, buf.data(), at, kTableBytes);
    hs.lastPlace = p;
    hs.lastTable = table;
  }
  RecFileUnlock(hs.file);
  return hs.lastPlace;
}

// ---- list lines ----

std::string HiScoreFormatName(const HiScoreEntry& e) {
  std::string name = e.name.substr(0, kNameMax);
  // A name reaches other callers' screens: no control character may pass.
  for (char& c : name)
    if (uint8_t(c) < 32 || uint8_t(c) == 127) c = '.';
  name.resize(kNameMax, ' ');
  std::string time = TimeText(uint16_t(e.time.hour | (e.time.minute << 8)));
  if (time.size() < 8) time.resize(8, ' ');
  return name + " " + DateText(e.date) + ", " + time;
}

}  // namespace door
