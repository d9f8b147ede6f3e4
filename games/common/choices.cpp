#include "games/common/choices.h"

#include <string>

#include "doorkit/startup/profile.h"

namespace games {

void AddButton(door::ButtonList& list, const ButtonSpec& b, uint8_t flags) {
  if (door::Profile().buttonsAsOneText) {
    list.AddText(b.key, flags, "<>" + std::string(b.label) + "<>" + std::string(b.hostText));
  } else {
    list.Add(b.key, flags, "", b.label, b.hostText);
  }
}

uint8_t AskChoice(std::span<const ButtonSpec> choices, std::string_view title, std::string_view prompt) {
  door::ButtonList list;
  std::string keys;
  for (const ButtonSpec& c : choices) {
    AddButton(list, c, keys.empty() ? door::kButtonDefault : 0);
    keys.push_back(char(c.key));
  }
  list.AddStandard('C', keys.empty() ? 'C' : keys[0]);
  const char key = door::ChoiceMenu(&list, keys + "C", title, prompt);
  const size_t at = keys.find(key);
  return at == std::string::npos ? 0 : uint8_t(at + 1);
}

uint8_t SkillMenu(std::string_view gameName) {
  static constexpr ButtonSpec kLevels[] = {{'N', "Novice", "N"}, {'I', "Inter", "I"}, {'E', "Expert", "E"}};
  return AskChoice(kLevels, gameName, "Select A Skill Level:");
}

}  // namespace games
