// The puzzle pick's pseudo-random generator, reseeded from the time of day before every pick
// attempt. SplitMix64: one 64-bit state, a fixed increment and a mixing function, so the same
// seed gives the same numbers on every machine and neighbouring seeds give unrelated ones.
#pragma once

#include <cstdint>

namespace game {

struct PuzzleRandom {
  uint64_t state = 0;
  int64_t seed = -1;  // the time of day of the last reseed, -1 before the first
};

// Milliseconds since midnight: the time of day in seconds with its fraction, as the seed.
// Reseeding with the seed of the previous attempt would draw the same record again, so an
// unchanged seed leaves the generator running on from where it was instead.
void PuzzleReseed(PuzzleRandom& random, int64_t msOfDay);

// The next number, uniform in [0, 1): the top 53 bits of the mixed state.
double PuzzleDraw(PuzzleRandom& random);

// floor(r × count) + 1: a record number from 1 to count for r in [0, 1).
int32_t PuzzleRecordOf(double r, int32_t count);

}  // namespace game
