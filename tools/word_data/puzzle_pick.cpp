#include "tools/word_data/puzzle_pick.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "tools/word_data/letter_ranges.h"
#include "tools/word_data/letters.h"
#include "tools/word_data/puzzle_shuffle.h"

namespace worddata {

PuzzleList PickPuzzles(const std::vector<RankedWord>& ranked, const Dictionary& dict,
                       const SpellIndex& index) {
  const std::unordered_set<std::string> inDictionary(dict.records.begin(), dict.records.end());
  std::vector<std::string> candidates;
  std::vector<std::string> others;
  for (const auto& w : ranked) {
    if (w.word.size() != kRecordSize) continue;
    std::string record = RecordOf(w.word);
    (inDictionary.contains(record) ? candidates : others).push_back(std::move(record));
  }
  const auto fromDictionary = candidates.size();
  candidates.insert(candidates.end(), others.begin(), others.end());

  PuzzleList list;
  std::vector<std::string> chosen;
  for (std::size_t i = 0; i < candidates.size() && chosen.size() < static_cast<std::size_t>(kPuzzleRecords);
       ++i) {
    ++list.examined;
    const int count = CountSpellable(index, candidates[i]);
    if (count < kMinimumSpellable) {
      ++list.rejected;
      continue;
    }
    if (i < fromDictionary) ++list.fromDictionary;
    chosen.push_back(candidates[i]);
    list.counts.push_back(count);
  }
  if (chosen.empty()) throw std::runtime_error("no eight-letter word has enough dictionary words");
  list.distinct = static_cast<int>(chosen.size());
  list.records = chosen;
  for (std::size_t i = 0; list.records.size() < static_cast<std::size_t>(kPuzzleRecords); ++i) {
    list.records.push_back(chosen[i % chosen.size()]);
  }
  std::stable_sort(list.records.begin(), list.records.end(),
                   [](const std::string& a, const std::string& b) { return SpanishBefore(a, b); });
  // Stored in the words' order, each with its letters shuffled into no known word.
  std::unordered_set<std::string> known(dict.records.begin(), dict.records.end());
  known.insert(candidates.begin(), candidates.end());
  ShufflePuzzles(list.records, known);
  return list;
}

}  // namespace worddata
