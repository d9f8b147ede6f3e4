// The gridbane screen: the RIP minefield dialog for a RIPscrip caller, with
// cells that copy the image of a cell already on the screen where they can,
// and the text picture on the local console (which the ANSI remote console
// carries to a text caller).
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "games/gridbane/game.h"

namespace gridbane {

void DrawGameScreen();
// Message bar (RIP, text escaped) and local status line.
void ShowMessage(bool toRip, std::string_view text);
// "Game over." when the game is over, else "Start Sweeping!".
void ShowTurnMessage(bool toRip);

// One cell: through DrawCellRip for a RIP caller, and on the text screen.
// Mode 0 draws fresh, 1 is normal, 2 prefers a copy.
void DrawCell(int c, int r, int mode);
void DrawCellRip(int c, int r, int mode);
// The cell as its own RIP button (its style sent when it is not the cached
// one), with the cross of a shown wrong mark.
void DrawCellButton(int c, int r);
// Sends a cell button style unless it is the one last sent; 0 only forgets
// which one that was.
void SetCellStyle(uint8_t style);
// The image of a cell into the RIP clipboard.
void CopyCellImage(int c, int r);
// Row by row every cell whose value is one of `values`: the first drawn
// fresh, the others copied.
void DrawCellsOfSet(std::span<const uint8_t> values);
// Every cell: a fresh board for a RIP caller tiled from one cell, any
// other board kind by kind (covered, marked, exploded, shown mine, wrong
// mark, 0 to 8).
void DrawAllCells();
// Shows mines left when it changed ("**" below -9).
void UpdateMinesLeft();
// Moves the cursor with wrap-around and toggles its highlight.
void MoveCursor(int dx, int dy);

// The rules' effects on these screens.
MinefieldView& ScreenView();

}  // namespace gridbane
