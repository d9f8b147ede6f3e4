// The opening question of a game (skill level or puzzle size) and the
// level names of the games with three skill levels.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "doorkit/rip/dialogs.h"

namespace games {

inline constexpr std::array<std::string_view, 3> kLevelNames{"Novice", "Intermediate", "Expert"};

// One button: its key, its label and the text its RIP button sends.
struct ButtonSpec {
  uint16_t key;
  std::string_view label;
  std::string_view hostText;
};

// Adds a button in the form the library's profile uses (one RIP text
// "<>label<>host" in the puzzle game's form).
void AddButton(door::ButtonList& list, const ButtonSpec& b, uint8_t flags);

// A ChoiceMenu of `choices` (the first is the default button) and a Cancel
// button C, keys: the choices' keys and "C". The chosen key's position
// among the choices, 1-based; C or ESC give 0.
uint8_t AskChoice(std::span<const ButtonSpec> choices, std::string_view title, std::string_view prompt);

// "Select A Skill Level:" with Novice, Inter and Expert: 1 to 3, 0 =
// cancelled.
uint8_t SkillMenu(std::string_view gameName);

}  // namespace games
