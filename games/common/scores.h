// The high-score pieces the games share: the table's title and lines, the
// table on both screens, and the win's fanfare and messages.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "doorkit/files/hiscore.h"
#include "games/common/door_game.h"

namespace games {

// `value` right-aligned in `width` characters (wider values keep all digits).
std::string RightAligned(long value, int width);

// "Novice High Scores" and so on.
std::string LevelScoresTitle(uint8_t level);

// The game's columns of a list line, after the common ones.
using ScoreColumns = std::function<std::string(const door::HiScoreEntry& e)>;
// HiScoreShow with lines of HiScoreFormatName followed by `columns`.
void ShowScoreTable(door::HiScore& hs, bool plainLocal, int table, std::string_view title, std::string_view header,
                    const ScoreColumns& columns);

// Three "$MUSIC$" for a RIP caller (flushed), three beeps otherwise.
void WinFanfare();

// "We have a winner!!!" with the fanfare, about a second once the caller
// has it all, then `tookText` on the message bar.
void AnnounceWin(DoorGame& game, std::string_view tookText);

}  // namespace games
