// The orbflip game screen: the RIP drawing for a RIPscrip caller and the
// text picture on the local console (which the ANSI remote console carries
// to a text caller), drawn from the game state.
#pragma once
#include <cstdint>
#include <string_view>

#include "games/orbflip/game.h"

namespace orbflip {

// Text attributes of the board.
using games::Attr;
inline constexpr uint8_t kFrameAttr = Attr(8, 2);          // dark grey on green
inline constexpr uint8_t kCursorAttr = Attr(15, 2);        // white on green
inline constexpr uint8_t kComputerMoveAttr = Attr(11, 2);  // light cyan on green

void DrawGameScreen();
void ShowMessage(bool toRip, std::string_view text);
// "Game over." when the game is over, else "Your move.".
void ShowTurnMessage(bool toRip);
void FlashMessageBar();
void UpdateScores();
void DrawSquare(int x, int y);
// `pattern` 255 keeps the fill style in force.
void HighlightSquare(int x, int y, int pattern, int colour, bool redraw);
// Recolours the ten frame characters around a square (only the cells whose
// colour differs are written).
void RecolourFrame(int x, int y, uint8_t attr);
void MoveCursor(int dx, int dy);
void RefreshHints();
void HideHints();
void DrawHintChanges(const MoveMap& now, const MoveMap& before);
// Animates the piece just flipped on (x, y) from the other colour to its own.
void FlipAnimation(int x, int y);

}  // namespace orbflip
