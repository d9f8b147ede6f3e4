// The end of a game run: the caller's RIP screen handed back in a clean
// state, the output drained, the local banner row cleared and the local
// hot regions given up. The game ends with exit code 0 afterwards.
#pragma once

namespace door {

void DoorExit();

}  // namespace door
