// The orbflip program: its sequence, the skill question, the caller's input,
// the turns of both sides, the end of a game and the boxes it opens.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "games/orbflip/game.h"

namespace orbflip {

// The whole program after its profile is set: library start, DoorStartup,
// the skill menu, the games, the high scores, DoorExit.
void RunOrbflip();
// Its three stages: everything up to the skill menu; the turn loop of the
// game started by NewGame, up to the high scores after ESC; the end.
void StartDoor();
void PlayGame();
void EndDoor();

// 1 Novice, 2 Intermediate, 3 Expert; 0 = cancelled.
uint8_t SkillMenu();
void NewGame(bool openFile);
// Reads commands until a square is selected or ESC; returns the last key.
uint8_t GetPlayerMove();
void PlayTurn();
bool ApplyMove(Side side, int x, int y);
void FinishGame();
void ShowHighScores();
void ShowHelp();

// The help box's lines.
const std::vector<std::string>& HelpLines();
// The columns of a high-score list line after the common ones.
std::string HiScoreColumns(const door::HiScoreEntry& e);
// The title of the high-score box of a level.
std::string HiScoreTitle(uint8_t skill);
inline constexpr const char* kHiScoreHeader = "Name                                         Pieces";

}  // namespace orbflip
