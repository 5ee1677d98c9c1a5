// Choosing the puzzle list: eight-letter words from which the game's count finds at least 40
// dictionary records, so that the game's first pick always qualifies.
#pragma once

#include <string>
#include <vector>

#include "tools/word_data/dictionary_fill.h"
#include "tools/word_data/spell_count.h"
#include "tools/word_data/word_rank.h"

namespace worddata {

inline constexpr int kMinimumSpellable = 40;

struct PuzzleList {
  // kPuzzleRecords eight-byte records in the Spanish alphabetical order of their words, each with
  // its letters shuffled (puzzle_shuffle.h)
  std::vector<std::string> records;
  int distinct = 0;
  int fromDictionary = 0;   // distinct puzzles that are dictionary words themselves
  int examined = 0;         // eight-letter candidates counted before the list was full
  int rejected = 0;         // of those, the ones under the minimum
  std::vector<int> counts;  // the count of each distinct puzzle
};

// Candidates in this order: eight-letter dictionary words, then the other eight-letter words,
// each group commonest first. The first kPuzzleRecords that qualify are taken; only if fewer
// qualify are the qualifying ones repeated, commonest first, until the list is full. Each record
// is then shuffled into an arrangement that is no dictionary record and no candidate word.
PuzzleList PickPuzzles(const std::vector<RankedWord>& ranked, const Dictionary& dict,
                       const SpellIndex& index);

}  // namespace worddata
