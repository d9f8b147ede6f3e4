// The program's one pseudo-random generator, seeded once from the machine's
// time of day.
#pragma once
#include <cstdint>

namespace pc::rt {

// Seeds from the current machine's clock (ticks since midnight).
void Randomize();
// Sets the seed directly (tests).
void SetRandSeed(uint32_t seed);
uint32_t RandSeed();
// Uniform integer 0 .. n-1; 0 when n <= 0.
int Random(int n);
// Back to the unseeded state (program start).
void ResetRandom();

}  // namespace pc::rt
