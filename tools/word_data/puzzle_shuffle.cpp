#include "tools/word_data/puzzle_shuffle.h"

#include <stdexcept>
#include <utility>

namespace worddata {

namespace {

// Enough tries for any word with two different letters; a word of eight letters has at least 8
// arrangements then, and the avoided ones are few among them.
constexpr uint32_t kAttempts = 1000;

uint64_t Fnv1a(std::string_view bytes, uint32_t attempt) {
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&](uint8_t b) {
    h ^= b;
    h *= 0x100000001b3ull;
  };
  for (char c : bytes) mix(static_cast<uint8_t>(c));
  for (int i = 0; i < 4; ++i) mix(static_cast<uint8_t>(attempt >> (8 * i)));
  return h;
}

uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

std::string ShuffledLetters(std::string_view record, uint32_t attempt) {
  std::string out(record);
  uint64_t state = Fnv1a(record, attempt);
  for (std::size_t i = out.size(); i > 1; --i) {
    const std::size_t j = static_cast<std::size_t>(SplitMix64(state) % i);
    std::swap(out[i - 1], out[j]);
  }
  return out;
}

void ShufflePuzzles(std::vector<std::string>& records, const std::unordered_set<std::string>& avoid) {
  std::unordered_set<std::string> given;
  for (std::string& record : records) {
    bool placed = false;
    for (uint32_t attempt = 0; attempt < kAttempts && !placed; ++attempt) {
      std::string shuffled = ShuffledLetters(record, attempt);
      if (shuffled == record || avoid.contains(shuffled) || given.contains(shuffled)) continue;
      given.insert(shuffled);
      record = std::move(shuffled);
      placed = true;
    }
    if (!placed) throw std::runtime_error("no shuffle of " + record + " is free of the known words");
  }
}

}  // namespace worddata
