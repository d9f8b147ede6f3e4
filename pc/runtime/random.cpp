#include "pc/runtime/random.h"

#include "pc/machine/machine.h"

namespace pc::rt {

namespace {
uint32_t g_seed = 0;
bool g_seeded = false;

// The classic 32-bit linear congruential step of DOS compilers' run-times.
uint32_t Step() {
  g_seed = g_seed * 134775813u + 1u;
  return g_seed;
}
}  // namespace

void Randomize() {
  Clock& c = M().clock();
  DosTime t = c.Time();
  // Seed from the time of day, as DOS run-times do: hundredths, seconds,
  // minutes and hours packed into 32 bits, plus the tick count for spread.
  g_seed = (uint32_t(t.hour) << 24 | uint32_t(t.minute) << 16 | uint32_t(t.second) << 8 | t.hundredths) ^
           (M().ReadTicks() * 2654435761u);
  g_seeded = true;
}

void SetRandSeed(uint32_t seed) {
  g_seed = seed;
  g_seeded = true;
}

uint32_t RandSeed() { return g_seed; }

int Random(int n) {
  if (n <= 0) return 0;
  if (!g_seeded && HasMachine()) Randomize();
  // The high bits of an LCG are the random ones; scale them into range.
  uint64_t r = Step();
  return int((r * uint64_t(n)) >> 32);
}

void ResetRandom() {
  g_seed = 0;
  g_seeded = false;
}

}  // namespace pc::rt
