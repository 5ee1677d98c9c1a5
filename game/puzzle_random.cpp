#include "game/puzzle_random.h"

#include <algorithm>
#include <cmath>

namespace game {

void PuzzleReseed(PuzzleRandom& random, int64_t msOfDay) {
  if (msOfDay == random.seed) return;
  random.seed = msOfDay;
  random.state = static_cast<uint64_t>(msOfDay);
}

double PuzzleDraw(PuzzleRandom& random) {
  random.state += 0x9E3779B97F4A7C15ULL;
  uint64_t z = random.state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

int32_t PuzzleRecordOf(double r, int32_t count) {
  // r below 1 keeps the product below count; the clamp guards against a caller's r of 1.
  const auto index = static_cast<int32_t>(std::floor(r * count));
  return std::clamp(index, 0, count - 1) + 1;
}

}  // namespace game
