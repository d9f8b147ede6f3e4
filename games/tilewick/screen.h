// The tilewick game screen: the RIP dialog with its tiles, side buttons
// and mouse fields for a RIPscrip caller, and the boxed letters on the
// local console (which a text caller under the host sees as well).
#pragma once
#include <string_view>

#include "games/tilewick/game.h"

namespace tilewick {

void DrawGameScreen();
// The message bar for a RIP caller (when `toRip`) and row 23 locally. The
// text is sent as it is.
void ShowMessage(bool toRip, std::string_view text);
// "Game over." once the puzzle is solved, else "Ok, now put it back the
// way it was.".
void ShowTurnMessage(bool toRip);
// The tile button style and font.
void SetTileStyle();
// Tile t at its position, on both screens; without frames only the label
// is written locally.
void DrawTile(int tile, bool drawFrames);
// The RIP mouse field of position p: a click sends Ctrl-K and the
// position's character.
void AddTileMouseField(int p);

// The board's view: the screen above for the moves of the puzzle.
TileView& ScreenView();

}  // namespace tilewick
