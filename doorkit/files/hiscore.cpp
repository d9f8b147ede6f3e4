#include "doorkit/files/hiscore.h"

#include <algorithm>
#include <vector>

#include "doorkit/startup/callinfo.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace door {

namespace {

constexpr size_t kNameMax = 25;

// One line on the local console and the end of the game run: a high-score
// file that cannot be used does not count as a failure of the door.
[[noreturn]] void Fail(const char* what, const std::string& fileName) {
  pc::rt::WriteLn(std::string("Error ") + what + " " + fileName);
  pc::rt::Halt(0);
}

int32_t RecordOf(int table, int place) { return (table - 1) * kHiScorePlaces + place; }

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
  if (!FileExists(hs.fileName)) {
    RecFileAssign(hs.file, hs.fileName);
    hs.file.recordSize = kHiScoreRecordSize;
    hs.file.dataOffset = kHiScoreUserHeaderSize;
    if (!RecFileCreate(hs.file, places)) Fail("creating", hs.fileName);
    RecFileClose(hs.file);
    if (!RecFileOpen(hs.file)) Fail("creating", hs.fileName);
    if (!RecFileLock(hs.file)) Fail("locking", hs.fileName);
    std::vector<uint8_t> empty(size_t(places) * kHiScoreRecordSize);
    for (int32_t i = 0; i < places; ++i) HiScoreEntry::Empty().Encode(&empty[size_t(i) * kHiScoreRecordSize]);
    if (!empty.empty()) RecFileWriteAt(hs.file, empty.data(), hs.file.dataOffset, uint32_t(empty.size()));
    std::array<uint8_t, kHiScoreUserHeaderSize> zeros{};
    RecFileWriteAt(hs.file, zeros.data(), int32_t(kRecFileHeaderSize), kHiScoreUserHeaderSize);
    RecFileUnlock(hs.file);
    RecFileClose(hs.file);
  }
  RecFileAssign(hs.file, hs.fileName);
  // A file whose records are not entries, or too few of them for the
  // tables, is not used at all rather than read out of step.
  if (!RecFileOpen(hs.file) || hs.file.recordSize != kHiScoreRecordSize || RecFileRecordCount(hs.file) < places) {
    RecFileClose(hs.file);
    Fail("opening", hs.fileName);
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
  if (!RecFileLock(hs.file)) Fail("locking", hs.fileName);
  constexpr size_t kTableBytes = size_t(kHiScorePlaces) * kHiScoreRecordSize;
  std::array<uint8_t, kTableBytes> buf{};
  const int32_t at = hs.file.dataOffset + (RecordOf(table, 1) - 1) * int32_t(kHiScoreRecordSize);
  RecFileReadAt(hs.file, buf.data(), at, kTableBytes);
  std::array<HiScoreEntry, kHiScorePlaces> places;
  for (int i = 0; i < kHiScorePlaces; ++i) places[size_t(i)] = HiScoreEntry::Decode(&buf[size_t(i) * kHiScoreRecordSize]);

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
