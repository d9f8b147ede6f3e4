#include "games/common/scores.h"

#include "games/orbflip/play.h"

namespace orbflip {

void ShowHighScores() {
  GameState& g = Game();
  games::ShowScoreTable(g.hiScore, false, g.skill, HiScoreTitle(g.skill), kHiScoreHeader, HiScoreColumns);
}

}  // namespace orbflip
