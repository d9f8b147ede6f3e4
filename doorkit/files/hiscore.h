// The games' high-score file: a record file next to the program with
// tables of ten places, shared by every node; an insertion is a locked
// read-modify-write of one table.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "doorkit/files/fields.h"
#include "doorkit/files/fileshare.h"
#include "doorkit/startup/datetext.h"

namespace door {

inline constexpr uint16_t kHiScoreRecordSize = 128;
inline constexpr int32_t kHiScoreUserHeaderSize = 129;
inline constexpr int kHiScorePlaces = 10;
inline constexpr size_t kHiScoreGameDataSize = 96;
inline constexpr size_t kHiScoreFileNameMax = 127;

// One place of a table (128 bytes on disk).
struct HiScoreEntry {
  static constexpr uint8_t kUsed = 0x00;
  static constexpr uint8_t kEmpty = 0xFF;

  uint8_t status = kUsed;
  std::string name;  // at most 25 characters
  PackedTime time;
  PackedDate date;
  std::array<uint8_t, kHiScoreGameDataSize> gameData{};  // the game's own part

  bool empty() const { return status == kEmpty; }
  static HiScoreEntry Empty();

  void Encode(uint8_t* out) const;
  static HiScoreEntry Decode(const uint8_t* in);
};

// True when the new entry belongs in front of the existing one.
using HiScoreBetter = std::function<bool(const HiScoreEntry& candidate, const HiScoreEntry& existing)>;

// The high-score object of a game run.
struct HiScore {
  std::string fileName;  // full path
  RecFile file;
  std::array<uint8_t, kHiScoreUserHeaderSize> userHeader{};
  uint8_t tables = 0;
  int lastPlace = 0;  // place of this run's last insertion, 0 = none
  int lastTable = 0;
};

// The program's own directory followed by the file name.
void HiScoreInit(HiScore& hs, const std::string& name, uint8_t tables);
// Creates the file when it does not exist; a file that cannot be created,
// opened or locked ends the program (code 0) after one line.
void HiScoreOpen(HiScore& hs);
void HiScoreClose(HiScore& hs);
// Fills the common part for the caller of this run.
void HiScoreStampEntry(HiScoreEntry& e);
// Place 1-10, or 0 when the entry did not make the table.
int HiScoreInsert(HiScore& hs, const HiScoreEntry& e, int table, const HiScoreBetter& better);
// One place, read without the lock.
HiScoreEntry HiScoreReadEntry(HiScore& hs, int table, int place);

// The common columns of a list line: name (25), date, time (8). Control
// characters of the name show as ".".
std::string HiScoreFormatName(const HiScoreEntry& e);

// The game's line builder: starts with HiScoreFormatName and appends the
// game's own columns.
using HiScoreFormatLine = std::function<void(std::string& line, const HiScoreEntry& e)>;

// Shows one table on both screens (RIP box with an Ok button, local framed
// window) and waits for a key. This run's new entry is highlighted.
// `plainLocal` matters only where the profile asks for plain local lines.
void HiScoreShow(HiScore& hs, bool plainLocal, int table, const HiScoreFormatLine& formatLine, std::string_view title,
                 std::string_view header);

}  // namespace door
