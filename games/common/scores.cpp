#include "games/common/scores.h"

#include <cstdio>

#include "doorkit/comm/multitasker.h"
#include "doorkit/comm/terminal.h"
#include "doorkit/rip/ripwriter.h"
#include "doorkit/rip/textvars.h"
#include "doorkit/startup/callinfo.h"
#include "games/common/choices.h"

namespace games {

std::string RightAligned(long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*ld", width, value);
  return buf;
}

std::string LevelScoresTitle(uint8_t level) { return std::string(kLevelNames[level - 1]) + " High Scores"; }

void ShowScoreTable(door::HiScore& hs, bool plainLocal, int table, std::string_view title, std::string_view header,
                    const ScoreColumns& columns) {
  door::HiScoreShow(
      hs, plainLocal, table,
      [&](std::string& line, const door::HiScoreEntry& e) { line = door::HiScoreFormatName(e) + columns(e); }, title,
      header);
}

void WinFanfare() {
  if (door::CallInfo().ripActive) {
    for (int i = 0; i < 3; ++i) door::RipMusic();
    door::RipFlush();
  } else {
    for (int i = 0; i < 3; ++i) door::Beep();
  }
}

void AnnounceWin(DoorGame& game, std::string_view tookText) {
  game.ShowMessage(true, "We have a winner!!!");
  WinFanfare();
  door::WaitOutputDrained();
  door::DelayTicks(18, door::CheckCarrier);
  game.ShowMessage(true, tookText);
  if (door::CallInfo().ripActive) door::RipFlush();
}

}  // namespace games
