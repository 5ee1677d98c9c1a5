#include "tools/word_data/dictionary_fill.h"

#include <algorithm>

#include "tools/word_data/letter_ranges.h"
#include "tools/word_data/letters.h"

namespace worddata {

std::string FillerRecord(char letter) {
  std::string filler = RecordOf(std::string(kRecordSize - 1, letter));
  filler.back() = '*';
  return filler;
}

Dictionary FillDictionary(const std::vector<RankedWord>& ranked) {
  std::vector<std::vector<const std::string*>> byRow(kLetterRanges.size());
  for (const auto& w : ranked) byRow[static_cast<std::size_t>(RowOf(w.word.front()))].push_back(&w.word);

  Dictionary dict;
  dict.records.reserve(kDictionaryRecords);
  int next = 1;  // the first record not yet given to a letter
  for (std::size_t row = 0; row < kLetterRanges.size(); ++row) {
    const LetterRange& range = kLetterRanges[row];
    const auto& candidates = byRow[row];
    const bool lastRow = row + 1 == kLetterRanges.size();
    const int toBoundary = range.last - next + 1;
    const int end =
        (lastRow || static_cast<int>(candidates.size()) >= toBoundary) ? range.last : range.last - 1;
    const auto size = static_cast<std::size_t>(end - next + 1);

    std::vector<const std::string*> chosen(
        candidates.begin(), candidates.begin() + static_cast<long>(std::min(size, candidates.size())));
    std::sort(chosen.begin(), chosen.end(),
              [](const std::string* a, const std::string* b) { return SpanishBefore(*a, *b); });
    for (const auto* w : chosen) dict.records.push_back(RecordOf(*w));
    for (std::size_t k = chosen.size(); k < size; ++k) dict.records.push_back(FillerRecord(range.letter));
    dict.blocks.push_back({static_cast<char>(range.letter - 'A' + 'a'), next, end,
                           static_cast<int>(chosen.size()), static_cast<int>(size - chosen.size())});
    next = end + 1;
  }
  return dict;
}

}  // namespace worddata
