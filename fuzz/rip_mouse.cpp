// A RIP mouse-field report after its Ctrl-K, as the board reads it.
#include <cstdint>
#include <cstdlib>

#include "games/orbflip/game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  // Past the end the line has nothing more: NUL.
  orbflip::Selection s = orbflip::ParseMouseReport([&]() -> uint8_t { return at < size ? data[at++] : 0; }, 142, 67);
  if (at > 9) std::abort();  // four digits, ":", four digits at most
  orbflip::Validate(s);
  if (s.Complete() && (s.x < 1 || s.x > 8 || s.y < 1 || s.y > 8)) std::abort();
  return 0;
}
