// Pieces of a game screen that the games draw alike: the game dialog with
// its title bar and panel, the message bar under the board, the side
// buttons, the time-left button, the RIP pointer report, and on the local
// console the level name, the button panel and the scopes that keep local
// drawing apart from the caller's screen.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "games/common/choices.h"

namespace games {

inline constexpr uint8_t kKeyEnter = 13;
inline constexpr uint8_t kKeyRedraw = 23;  // Ctrl-W

// The client rectangle of a game's dialog after its framing (RIP pixels).
struct BoardClient {
  int16_t x0 = 0, y0 = 0, width = 0, height = 0;
};

// How a game's dialog is framed.
struct GameDialogSpec {
  std::string_view title;
  int16_t width = 0, height = 0;  // centred on the screen
  uint16_t titleFont = 1;
  int16_t shrinkLeft = 0, shrinkTop = 0, shrinkRight = 0, shrinkBottom = 0;
  int32_t panelColour = 0;
};

// Title font 7 for a RIPscrip 1.53 terminal or later, else 1.
uint16_t VersionTitleFont();

// Draws the dialog (title bar: label 15, label shadow 0, surface 4, title
// style flag 20h), shrinks it and puts in the sunken panel; the client.
BoardClient DrawGameDialog(const GameDialogSpec& spec);

// The message bar's RIP button under the board with `label` (unflushed).
void SendMessageBar(const BoardClient& c, std::string_view label);

// The side buttons: font 0 size 1, the button style of the games with
// `labelColour` and `underlineColour`, then the list drawn down from (x, y)
// over `length` pixels.
void DrawSideButtons(std::span<const ButtonSpec> buttons, int32_t x, int32_t y, int32_t length, int32_t height,
                     int32_t gap, int32_t labelColour, int32_t underlineColour);

// The time-left button, 100 x 12 at (x, y), shown at once.
void PlaceTimeLeft(int32_t x, int32_t y);

struct PixelPoint {
  int x = 0, y = 0;
};
// The RIP pointer report after its control key: four digits of x, ':',
// four digits of y, read one by one from `next`. Nothing at the first
// character out of place (reading stops there).
std::optional<PixelPoint> ReadPointerReport(const std::function<uint8_t()>& next);

// One step of the cursor keys (Up 200 or Ctrl-E, Down 208 or Ctrl-X, Left
// 203 or Ctrl-S, Right 205 or Ctrl-D); nothing for other keys.
struct Step {
  int dx = 0, dy = 0;
};
std::optional<Step> CursorKeyStep(uint8_t key);

// ---- the local console ----

inline constexpr uint8_t Attr(uint8_t fg, uint8_t bg) { return uint8_t(fg | (bg << 4)); }

// `text` at (column, row) in `attr`, the text attribute kept as it was.
void PutText(int column, int row, uint8_t attr, std::string_view text);

// The level name centred in the 19 columns from column 58 of row 3.
void DrawLevelName(std::string_view name);

struct LocalButtonSpec {
  int row;
  char hot, key;
  std::string_view label;
};
// The hot regions cleared, then buttons 13 wide at column 60 in `colours`.
void DrawLocalButtons(const door::LocalButtonColours& colours, std::span<const LocalButtonSpec> buttons);

// Local writes made for a RIP caller under the host stay off the caller's
// screen: the host's video hooks are swapped out around them. Scopes nest;
// only the outermost one swaps.
class VideoHooksToggled {
 public:
  VideoHooksToggled();
  ~VideoHooksToggled();
  VideoHooksToggled(const VideoHooksToggled&) = delete;
  VideoHooksToggled& operator=(const VideoHooksToggled&) = delete;
};

// A text caller's mirror switched off: the host's hooks under the host,
// the door's own remote console otherwise. Nothing for anyone else.
class MirrorOff {
 public:
  MirrorOff() { Swap(); }
  ~MirrorOff() { Swap(); }
  MirrorOff(const MirrorOff&) = delete;
  MirrorOff& operator=(const MirrorOff&) = delete;

 private:
  static void Swap();
};

}  // namespace games
