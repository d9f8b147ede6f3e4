#include "doorkit/files/hiscore.h"
#include "games/orbflip/play.h"

namespace orbflip {

void ShowHighScores() {
  GameState& g = Game();
  door::HiScoreShow(
      g.hiScore, false, g.skill, [](std::string& line, const door::HiScoreEntry& e) { line = HiScoreLine(e); },
      HiScoreTitle(g.skill), kHiScoreHeader);
}

}  // namespace orbflip
