#include <cctype>
#include <string>

#include "install/screen.h"

namespace install {

namespace {

// The choice bar over two items, the first one preselected; the result is
// the chosen item's hot letter (its first character).
char ChoiceBar(std::string_view first, std::string_view second) {
  const std::string_view items[2] = {first, second};
  const std::string hot = {first[0], second[0]};
  if (!Modes().fullScreen) {
    Write(std::string("(") + hot[0] + "/" + hot[1] + ") ");
    for (;;) {
      const char up = char(std::toupper(NextKey().ch));
      if (up == hot[0] || up == hot[1]) return up;
    }
  }
  ZoneScope scope;
  const int row = CursorRow();
  int col[2];
  {
    StoppableDrawing drawing(hot);
    PushColour(11);
    Write(" ");
    for (int i = 0; i < 2; ++i) {
      if (i > 0) Write("  ");
      col[i] = CursorColumn();
      door::AddHotRegionRect(scope.zones(), uint16_t(i + 1), uint16_t(row), uint16_t(col[i]), uint16_t(row),
                             uint16_t(col[i] + items[i].size() - 1), items[i].substr(0, 1), items[i]);
      PushColour(8);
      Write(items[i].substr(0, 1));
      PopColour();
      Write(items[i].substr(1));
    }
    PopColour();
  }
  // The cell after the last item's highlight.
  const int endCol = col[1] + int(items[1].size()) + 1;
  auto show = [&](int i, bool lit) {
    GotoRowCol(row, col[i] - 1);
    if (lit) {
      PushColour(2);
      Write(" " + std::string(items[i]) + " ");
      PopColour();
    } else {
      PushColour(11);
      Write(" ");
      PushColour(8);
      Write(items[i].substr(0, 1));
      PopColour();
      Write(items[i].substr(1));
      PopColour();
      // The blank after the last item is outside the bar.
      if (i == 0) PushColour(11);
      Write(" ");
      if (i == 0) PopColour();
    }
    GotoRowCol(row, endCol);
  };
  int current = 0;
  show(current, true);
  for (;;) {
    const Action a = ReadAction();
    int chosen = -1;
    if (a.code == kActDone || a.rightButton()) return 'N';
    const char up = char(std::toupper(a.ch));
    if (a.code == kActChar && (up == hot[0] || up == hot[1]))
      chosen = up == hot[0] ? 0 : 1;
    else if (a.code == kActClick && (a.zone == 1 || a.zone == 2))
      chosen = a.zone - 1;
    else if (a.code == kActEnter)
      chosen = current;
    if (chosen >= 0) return hot[size_t(chosen)];
    // Two items: previous and next are the other one.
    const bool move =
        a.code == kActLeft || a.code == kActBackspace || a.code == kActRight || (a.code == kActChar && a.ch == ' ');
    if (move) {
      show(current, false);
      current = 1 - current;
      show(current, true);
    }
  }
}

}  // namespace

char YesNoChoice() { return ChoiceBar("Yes", "No"); }
char NoYesChoice() { return ChoiceBar("No", "Yes"); }

}  // namespace install
