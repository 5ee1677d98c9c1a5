// The puzzle records stored with their letters shuffled, so that the board never spells the word
// it was made from: the caller has to find that word, and it then scores as the eight-letter word
// it is. The count of spellable records depends only on the letters, so a shuffled puzzle
// qualifies exactly as its word did.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace worddata {

// The same bytes always give the same shuffle: a 64-bit FNV-1a hash of the record and the attempt
// seeds a SplitMix64 generator, whose numbers drive a Fisher-Yates shuffle.
std::string ShuffledLetters(std::string_view record, uint32_t attempt);

// Every record shuffled, in place: the first attempt whose result is neither the record itself,
// nor one of avoid (the dictionary's records and every other known eight-letter word), nor a
// record already given to an earlier puzzle. Throws when a record has no such arrangement (its
// letters all alike, say).
void ShufflePuzzles(std::vector<std::string>& records, const std::unordered_set<std::string>& avoid);

}  // namespace worddata
