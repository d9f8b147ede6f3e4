// The program sequence every door game follows, and the commands of its
// turn loop that do the same in each game: start-up up to the opening
// question, the turn loop up to the closing high-score table, the end; the
// next command key, the question before ESC ends a game, the about and help
// boxes with the redraw after them.
#pragma once
#include <cstdint>
#include <string_view>

#include "doorkit/files/hiscore.h"

namespace games {

// What the shared sequence needs of a game. Each game gives one object
// whose operations call its own.
class DoorGame {
 public:
  virtual ~DoorGame() = default;

  // A fresh game state at program start.
  virtual void Reset() = 0;
  // Whether SetPresentation(true) follows DoorStartup.
  virtual bool UsesPresentation() const { return true; }
  // Set-up between DoorStartup and the opening question (colours).
  virtual void BeforeOpeningQuestion() {}
  // The level or size question (SkillMenu, SelectPuzzleSize); the game
  // keeps the answer. False = cancelled.
  virtual bool AskOpeningQuestion() = 0;
  virtual void NewGame(bool openFile) = 0;
  // Reads commands until a move is chosen or ESC; returns the last key.
  virtual uint8_t GetPlayerMove() = 0;
  // Plays the move GetPlayerMove chose (its key is not ESC), then tests
  // for the end of the game.
  virtual void PlayTurn(uint8_t key) = 0;
  virtual bool GameOver() const = 0;
  virtual void ShowMessage(bool toRip, std::string_view text) = 0;
  // The whole screen and the turn message again, after a box that covered
  // it.
  virtual void Redraw() = 0;
  // The table shown when the program ends.
  virtual void ShowClosingHighScores() = 0;
  virtual door::HiScore& HiScoreFile() = 0;
  // The message of a game ended before its end.
  virtual std::string_view AbortedText() const { return "Game aborted."; }
};

// The whole program: StartDoor, the opening question, NewGame(true) and
// PlayGame unless it was cancelled, EndDoor.
void RunDoorGame(DoorGame& game);
// The library units, the random generator, DoorStartup, the presentation,
// BeforeOpeningQuestion.
void StartDoor(DoorGame& game);
// The turn loop up to ESC, its message, and the closing table, which is
// left out when the time is up or the caller was idle for the inactivity
// minutes (nobody is there to read it).
void PlayGame(DoorGame& game);
// HiScoreClose (harmless when never opened) and DoorExit.
void EndDoor(DoorGame& game);

// The next command of a turn loop: ESC at once when the time is up (the
// time-left button refreshed), else GetKey's key; `localClick` says whether
// that key came from a local mouse click (LastKeyClick).
uint8_t NextCommandKey(bool& localClick);

// ESC in a turn loop: true when the game is to end. Out of time, or with
// nobody there, it ends without asking (the question would only time out
// again and keep an idle caller on); otherwise the caller is asked "Exit
// the Game?" after the end of a game, else `abortQuestion`.
bool ConfirmEnd(bool gameOver, std::string_view abortQuestion);

// The about box of `name`; when its animation ran, the screen is redrawn
// and the result is false.
bool AboutCommand(DoorGame& game, std::string_view name, std::string_view version, std::string_view credit);
// After the help box: a remote RIP caller's screen is redrawn.
void AfterHelpBox(DoorGame& game);

}  // namespace games
