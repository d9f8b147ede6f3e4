// A high-score file as another node may have left it: opened, every place
// read and formatted, an entry inserted into each table.
#include "doorkit/files/hiscore.h"

#include "fuzz/sim_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kr::fuzz::WriteScratch("GAME.HSC", data, size);
  const int code = kr::fuzz::RunDoor({}, [] {
    door::FileShareInit();
    door::CallInfo().userName = "Fuzz Caller";
    door::HiScore hs;
    door::HiScoreInit(hs, "GAME.HSC", 3);
    door::HiScoreOpen(hs);
    for (int table = 1; table <= 3; ++table) {
      for (int place = 1; place <= door::kHiScorePlaces; ++place) {
        const std::string line = door::HiScoreFormatName(door::HiScoreReadEntry(hs, table, place));
        for (char c : line) kr::fuzz::Require(uint8_t(c) >= 32 && uint8_t(c) != 127, "no control character");
      }
      door::HiScoreEntry e;
      door::HiScoreStampEntry(e);
      e.gameData[0] = uint8_t(table * 20);
      const int place = door::HiScoreInsert(hs, e, table, [](const door::HiScoreEntry& a, const door::HiScoreEntry& b) {
        return a.gameData[0] > b.gameData[0];
      });
      kr::fuzz::Require(place >= 0 && place <= door::kHiScorePlaces, "a place of the table");
    }
    door::HiScoreClose(hs);
  });
  // Done, a file that cannot be used (0 after its line) or an I/O error (2).
  kr::fuzz::Require(code == 0 || code == 2, "an exit code of the high-score file");
  return 0;
}
