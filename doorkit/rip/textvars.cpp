#include "doorkit/rip/textvars.h"

#include <algorithm>
#include <string_view>

#include "doorkit/rip/ripwriter.h"
#include "doorkit/startup/callinfo.h"
#include "doorkit/startup/timers.h"

namespace door {

namespace {

void Variable(std::string_view name) { RipQuery(0, name); }

// Variables that terminals before RIPscrip 1.53 do not know.
void NewerVariable(std::string_view name) {
  if (RipRevisionAtLeast(1, 53)) Variable(name);
}

}  // namespace

void RipSaveTextWindow() { NewerVariable("$STW$"); }
void RipRestoreTextWindow() { NewerVariable("$RTW$"); }
void RipSaveMouseFields() { Variable("$SMF$"); }
void RipRestoreMouseFields() { Variable("$RMF$"); }
void RipBlip() { Variable("$BLIP$"); }
void RipMusic() { Variable("$MUSIC$"); }
void RipAlarm() { NewerVariable("$ALARM$"); }
void RipPhaser() { NewerVariable("$PHASER$"); }

void RipCurtainWipe(int32_t top, int32_t bottom, int32_t step) {
  const int32_t a = top, b = bottom, c = step;
  const int32_t d = (b - a) / 2;
  const int32_t m = a + d;
  // A step of 0 or less gives no pass count: one pass paints the band.
  const int32_t count = c > 0 ? d / c : 0;
  const bool copies = RipTerminalForm().copiesRegions;
  for (int32_t i = 1; i <= count + 1; ++i) {
    if (copies) {
      RipCopyRegion(0, a + c, 640, m, 0, a);                  // upper half up one step
      RipCopyRegion(0, m + 1, 640, b - c, 0, a + c + d + 1);  // lower half down one step
      if (i == 1) RipBar(0, m - c, 639, a + c + d);           // the patterned band
    } else if (i == 1) {
      RipBar(0, m - c, 639, a + c + d);
    } else {
      // Each pass the copies move the band's edges one step out, clipped
      // to the rows between top and bottom: here bars paint the rows they
      // would have reached. The copies shift the pattern by whole steps,
      // so for a step that is a multiple of the pattern's 8 rows (the
      // backdrop's is 16) the picture is the same.
      const int32_t bandTop = m - c - (i - 2) * c, bandBottom = a + c + d + (i - 2) * c;
      if (bandTop > a) RipBar(0, std::max(a, bandTop - c), 639, bandTop - 1);
      if (bandBottom < b) RipBar(0, bandBottom + 1, 639, std::min(b, bandBottom + c));
    }
  }
  RipFlush();
}

}  // namespace door
