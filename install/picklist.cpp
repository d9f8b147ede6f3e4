#include "install/picklist.h"

#include <algorithm>
#include <cctype>

#include "install/screen.h"

namespace install {

namespace {

// The item's first non-blank character, in upper case.
uint8_t HotLetter(const std::string& item) {
  const size_t i = item.find_first_not_of(' ');
  return i == std::string::npos ? 0 : uint8_t(std::toupper(uint8_t(item[i])));
}

// All items as long as the widest, plus two blanks either side.
void Widen(PickList& list) {
  if (list.width != 0) return;
  size_t w = 0;
  for (const std::string& s : list.items) w = std::max(w, s.size());
  list.width = uint16_t(w);
  for (std::string& s : list.items) s = "  " + s + std::string(w + 2 - s.size(), ' ');
}

}  // namespace

void PickList::Add(std::string_view item) { items.emplace_back(item.substr(0, kPickItemMax)); }

void RunPickList(PickList& list, int& selection) {
  const int n = list.count();
  if (n == 0) {
    selection = 0;
    return;
  }
  Widen(list);
  ZoneScope scope;
  const int top = CursorRow();
  const int length = int(list.items[0].size());
  const int col = std::max(1, (78 - length) / 2);
  auto show = [&](int i, bool lit) {
    GotoRowCol(top + i, col);
    if (lit) PushColour(2);
    Write(list.items[size_t(i - 1)]);
    if (lit) PopColour();
  };
  for (int i = 1; i <= n; ++i) {
    show(i, false);
    door::AddHotRegionRect(scope.zones(), uint16_t(i), uint16_t(top + i), uint16_t(col), uint16_t(top + i),
                           uint16_t(col + length - 1), std::string(1, char(HotLetter(list.items[size_t(i - 1)]))), "");
  }
  door::AddHotRegionRect(scope.zones(), kZoneDone, 24, 1, 24, 80, "", "Press ESC when Done");
  GotoRowCol(24, 1);
  PushColour(10);
  WriteCentred("  Press ESC or Right Button to Exit  ");
  PopColour();

  int cur = std::clamp(selection, 1, n);
  show(cur, true);
  for (;;) {
    GotoRowCol(top + cur, col);
    const Action a = ReadAction();
    int next = cur;
    int chosen = -1;
    uint8_t letter = 0;
    if (a.code == kActChar) letter = uint8_t(std::toupper(a.ch));
    if (a.code == kActClick) {
      if (a.rightButton()) {
        chosen = 0;
      } else if (a.zone >= 1 && a.zone <= n) {
        letter = HotLetter(list.items[size_t(a.zone - 1)]);
        if (letter < 'A' || letter > 'Z') chosen = a.zone;
      } else if (a.zone != 0) {
        chosen = 0;
      }
    }
    if (letter >= 'A' && letter <= 'Z') {
      for (int i = 1; i <= n; ++i)
        if (HotLetter(list.items[size_t(i - 1)]) == letter) {
          chosen = i;
          break;
        }
    } else if (a.code == kActBackspace || a.code == kActUp) {
      next = cur == 1 ? n : cur - 1;
    } else if ((a.code == kActChar && a.ch == ' ') || a.code == kActDown) {
      next = cur == n ? 1 : cur + 1;
    } else if (a.code == kActEnter) {
      chosen = cur;
    } else if (a.code == kActDone || a.code == kActF1) {
      chosen = 0;
    }
    if (chosen >= 0) {
      if (chosen > 0 && chosen != cur) {
        show(cur, false);
        show(chosen, true);
      }
      selection = chosen;
      return;
    }
    if (next != cur) {
      show(cur, false);
      cur = next;
      show(cur, true);
    }
  }
}

}  // namespace install
