// The gridbane program: its sequence, the skill question, the caller's
// input, the action on a cell, the win, and the boxes it opens.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "games/gridbane/game.h"

namespace gridbane {

// The whole program after its profile is set.
void RunGridbane();
// Its three stages: everything up to the skill menu; the turn loop of the
// game NewGame started, up to the high scores after ESC; the end.
void StartDoor();
void PlayGame();
void EndDoor();

// 1 Novice, 2 Intermediate, 3 Expert; 0 = cancelled.
uint8_t SkillMenu();
void NewGame(bool openFile);
// Reads commands until a cell is selected or ESC; returns the last key.
uint8_t GetPlayerMove();
// The selected cell played, its highlight kept.
void PlayTurn();
void Win();
void ShowHighScores();
void ShowHelp();

const std::vector<std::string>& HelpLines();
// The columns of a high-score list line after the common ones.
std::string HiScoreColumns(const door::HiScoreEntry& e);
inline constexpr const char* kHiScoreHeader = "Name                                           Time";
// The time of an entry in seconds.
int32_t EntryTime(const door::HiScoreEntry& e);

}  // namespace gridbane
