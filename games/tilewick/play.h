// The tilewick program: its sequence, the size and mix-up questions, the
// caller's input, the win and the high scores.
#pragma once
#include <cstdint>

#include "games/common/door_game.h"
#include "games/tilewick/game.h"

namespace tilewick {

// The whole program after its profile is set: library start, DoorStartup,
// the size question, the puzzles, the high scores, DoorExit.
void RunTilewick();
// The shared program sequence's view of tilewick.
games::DoorGame& Program();

// 4, 5 or 6; 0 = cancelled.
uint8_t SelectPuzzleSize();
void NewGame(bool openFile);
// The jumble level, 0..9 (ESC gives 0).
int AskMixupFactor();
// Reads commands until ESC or a key that names a movable tile.
uint8_t GetPlayerMove();
// A key from GetPlayerMove other than ESC: the move, and the win when it
// solved the puzzle.
void PlayTurn(uint8_t key);
void Win();
void ShowHighScores(bool plainLocal);

// The pick list of the RIP mix-up question.
inline constexpr std::string_view kMixupQuery =
    "((*Mixup factor?::0@Level _0_,1@Level _1_,2@Level _2_,3@Level _3_,4@Level _4_,5@Level _5_,6@Level _6_,"
    "7@Level _7_,8@Level _8_,9@Level _9_))";
// The question in the message bar when the levels are buttons instead.
inline constexpr std::string_view kMixupPrompt = "Mixup factor? Click or type 0-9";
inline constexpr std::string_view kScoreHeader = "Name                                           Level  Turns";

}  // namespace tilewick
