// krscores: lists the high-score tables of a game's file (ORBFLIP.HSC,
// GBANE.HSC or TWICK.HSC) for the sysop, or empties one table.
//
//   krscores FILE            lists the three tables
//   krscores -r TABLE FILE   empties table 1, 2 or 3 (under the file lock)
//   krscores -c FILE         creates FILE with empty tables unless it is there
#include <filesystem>
#include <string>

#include "doorkit/files/fields.h"
#include "doorkit/files/fileshare.h"
#include "doorkit/files/hiscore.h"
#include "pc/dos/dos.h"
#include "pc/host/real_machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/program.h"

namespace {

using namespace pc::rt;

constexpr int kTables = 3;

[[noreturn]] void Usage() {
  WriteLn("Usage: krscores FILE            lists the high scores of ORBFLIP.HSC, GBANE.HSC or TWICK.HSC");
  WriteLn("       krscores -r TABLE FILE   empties table 1, 2 or 3");
  WriteLn("       krscores -c FILE         creates FILE with empty tables unless it is there");
  Halt(1);
}

// What each game keeps from byte 32 of an entry, and its tables.
struct GameColumns {
  const char* tables[kTables];
  std::string (*score)(const uint8_t* entry);
};
std::string Text(long v, const char* unit) { return std::to_string(v) + unit; }
const GameColumns kOrbflip{{"Novice", "Intermediate", "Expert"},
                           [](const uint8_t* e) { return Text(e[32], " pieces"); }};
const GameColumns kGridbane{{"Novice", "Intermediate", "Expert"},
                            [](const uint8_t* e) { return Text(door::GetLongint(e, 32), " seconds"); }};
const GameColumns kTilewick{{"4x4", "5x5", "6x6"}, [](const uint8_t* e) {
                              return "level " + std::to_string(door::GetInteger(e, 32)) + ", " +
                                     Text(door::GetInteger(e, 34), " turns");
                            }};

const GameColumns* ColumnsOf(const std::string& path) {
  std::string stem = std::filesystem::path(path).stem().string();
  for (char& c : stem) c = char(std::toupper(uint8_t(c)));
  if (stem == "ORBFLIP") return &kOrbflip;
  if (stem == "GBANE") return &kGridbane;
  if (stem == "TWICK") return &kTilewick;
  return nullptr;
}

int32_t RecordOf(int table, int place) { return (table - 1) * door::kHiScorePlaces + place; }

void List(door::RecFile& f, const GameColumns& game) {
  std::vector<uint8_t> buf(door::kHiScoreRecordSize);
  for (int t = 1; t <= kTables; ++t) {
    WriteLn(std::string("Table ") + std::to_string(t) + ": " + game.tables[t - 1]);
    int shown = 0;
    for (int p = 1; p <= door::kHiScorePlaces; ++p) {
      if (RecordOf(t, p) > door::RecFileRecordCount(f)) break;
      door::RecFileReadRec(f, RecordOf(t, p), buf.data());
      const door::HiScoreEntry e = door::HiScoreEntry::Decode(buf.data());
      if (e.empty()) continue;
      const std::string place = (p < 10 ? "  " : " ") + std::to_string(p) + ". ";
      WriteLn(place + door::HiScoreFormatName(e) + "  " + game.score(buf.data()));
      ++shown;
    }
    if (shown == 0) WriteLn("     (empty)");
    WriteLn();
  }
}

void Reset(door::RecFile& f, int table) {
  std::vector<uint8_t> buf(door::kHiScoreRecordSize);
  door::HiScoreEntry::Empty().Encode(buf.data());
  // Other nodes may be inserting: the table is emptied under the file lock.
  door::SetMultinode(true);
  if (!door::RecFileLock(f)) Halt(2);
  for (int p = 1; p <= door::kHiScorePlaces; ++p) door::RecFileWriteRec(f, RecordOf(table, p), buf.data());
  door::RecFileCommit(f);
  door::RecFileUnlock(f);
  WriteLn("Table " + std::to_string(table) + " emptied.");
}

// The file as a game creates it, so that a package can lay it out before
// the first game: the games' own creation, which says what went wrong; that
// ends a game with code 0, this tool with 1.
void Create(const std::string& dosPath) {
  static bool created;
  created = false;
  AddExitProc([] {
    if (!created) Halt(1);
  });
  door::HiScore hs;
  hs.fileName = dosPath;
  hs.tables = kTables;
  door::RecFileAssign(hs.file, hs.fileName);
  door::HiScoreOpen(hs);
  door::HiScoreClose(hs);
  created = true;
}

void Run(const std::vector<std::string>& args) {
  int table = 0;
  bool create = false;
  std::string file;
  if (args.size() == 1 && args[0][0] != '-') {
    file = args[0];
  } else if (args.size() == 2 && args[0] == "-c") {
    create = true;
    file = args[1];
  } else if (args.size() == 3 && args[0] == "-r" && args[1].size() == 1 && args[1][0] >= '1' && args[1][0] <= '3') {
    table = args[1][0] - '0';
    file = args[2];
  } else {
    Usage();
  }
  const GameColumns* game = ColumnsOf(file);
  if (!game) {
    WriteLn("krscores: " + file + " is not ORBFLIP.HSC, GBANE.HSC or TWICK.HSC");
    Halt(1);
  }
  door::FileShareInit();
  const std::string dosPath = pc::dos::DosPathOfHost(std::filesystem::absolute(file).string());
  if (create) return Create(dosPath);
  door::RecFile f;
  door::RecFileAssign(f, dosPath);
  if (!door::RecFileOpen(f) || f.recordSize != door::kHiScoreRecordSize) {
    WriteLn("krscores: cannot read the high scores in " + file);
    Halt(1);
  }
  if (table)
    Reset(f, table);
  else
    List(f, *game);
  door::RecFileClose(f);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return pc::host::RunMain(argc, argv, [&] { Run(args); });
}
