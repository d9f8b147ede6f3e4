// The pick list: a vertical menu of centred items below the cursor row,
// chosen by cursor keys, hot letters (each item's first non-blank
// character) or the mouse.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace install {

inline constexpr size_t kPickItemMax = 50;

struct PickList {
  uint16_t width = 0;              // 0 until first shown
  std::vector<std::string> items;  // string[50] each
  void Add(std::string_view item);
  int count() const { return int(items.size()); }
};

// Shows the list below the current cursor row, item `selection` highlighted
// first, and leaves the chosen item's number in `selection`: 0 when left with
// ESC, F1, the right button or a click outside the items.
void RunPickList(PickList& list, int& selection);

}  // namespace install
