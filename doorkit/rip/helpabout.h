// The help box and the about box: modal boxes on the caller's RIP screen
// and on the local console that wait for one key. The about box hides an
// animation that a RIP caller starts with "@" (or a click on its slogan)
// when the caller's terminal holds the maker's icon file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/rip/dialogs.h"

namespace door {

// The maker's lines of the about box.
inline constexpr std::string_view kMakerContact1 = "Kestrune Software";
inline constexpr std::string_view kMakerContact2 = "BBS (555) 010-4477";
inline constexpr std::string_view kMakerSlogan = "Soar with Kestrune!";
inline constexpr std::string_view kMakerFixedLine = "A Kestrune BBS door game";
inline constexpr std::string_view kMakerIconFile = "KR_MAIN.ICN";
inline constexpr std::string_view kMakerIcon = "KR_MAIN";

// Shows `lines` (the first `count` of them, each `width` characters at most)
// and waits for any key.
void HelpBox(std::string_view title, int count, int width, const std::vector<std::string>& lines);

// Shows the about box of `name` and waits for a key. False when the hidden
// animation ran: the caller's screen then shows the box's aftermath and the
// game redraws its whole screen.
bool AboutBox(std::string_view name, std::string_view version, std::string_view credit);

// The about box's pieces, for tests and tools.
// Writes `text` at (x, targetY); with `scrolling` it slides up into place
// within the dialog's client area (the about box's panel).
void ScrollInText(const RipDialog& panel, bool scrolling, int32_t x, int32_t targetY, std::string_view text);
// The maker's logo, 156 x 63 pixels, with its top-left corner at (x, y).
void DrawMakerLogo(int32_t x, int32_t y);

}  // namespace door
