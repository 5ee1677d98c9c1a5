#include "tools/word_data/spell_count.h"

#include <algorithm>
#include <array>
#include <optional>

#include "tools/word_data/letter_ranges.h"
#include "tools/word_data/letters.h"

namespace worddata {
namespace {

constexpr int kLetters = 27;

std::optional<uint64_t> KeyOf(std::string_view word) {
  std::array<int, kRecordSize> orders{};
  if (word.size() > orders.size()) return std::nullopt;
  for (std::size_t i = 0; i < word.size(); ++i) {
    orders[i] = LetterOrder(word[i]);
    if (orders[i] < 0) return std::nullopt;
  }
  std::sort(orders.begin(), orders.begin() + static_cast<long>(word.size()));
  uint64_t key = 0;
  for (std::size_t i = 0; i < word.size(); ++i) key |= static_cast<uint64_t>(orders[i] + 1) << (5 * i);
  return key;
}

}  // namespace

SpellIndex BuildSpellIndex(const std::vector<std::string>& records) {
  SpellIndex index;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto key = KeyOf(RecordWord(records[i]));
    if (!key) continue;
    const int number = static_cast<int>(i) + 1;
    SpellIndex::Item item{*key, -1, -1};
    for (std::size_t row = 0; row < kLetterRanges.size(); ++row) {
      if (number < kLetterRanges[row].first || number > kLetterRanges[row].last) continue;
      (item.rowA < 0 ? item.rowA : item.rowB) = static_cast<int>(row);
    }
    if (item.rowA >= 0) index.items.push_back(item);
  }
  std::sort(index.items.begin(), index.items.end(),
            [](const SpellIndex::Item& a, const SpellIndex::Item& b) { return a.key < b.key; });
  return index;
}

int CountSpellable(const SpellIndex& index, std::string_view puzzle) {
  std::array<int, kLetters> have{};
  std::array<bool, kLetterRanges.size()> scanned{};
  for (const char c : puzzle.substr(0, kRecordSize)) {
    const int order = LetterOrder(c);
    if (order < 0) continue;
    ++have[static_cast<std::size_t>(order)];
    scanned[static_cast<std::size_t>(RowOf(c))] = true;
  }
  int count = 0;
  auto tally = [&](uint64_t key) {
    auto [lo, hi] =
        std::equal_range(index.items.begin(), index.items.end(), SpellIndex::Item{key, 0, 0},
                         [](const SpellIndex::Item& a, const SpellIndex::Item& b) { return a.key < b.key; });
    for (auto it = lo; it != hi; ++it) {
      count += scanned[static_cast<std::size_t>(it->rowA)] ? 1 : 0;
      if (it->rowB >= 0) count += scanned[static_cast<std::size_t>(it->rowB)] ? 1 : 0;
    }
  };
  std::array<int, kRecordSize> present{};  // the distinct letters held, ascending
  std::size_t distinct = 0;
  for (int order = 0; order < kLetters && distinct < present.size(); ++order) {
    if (have[static_cast<std::size_t>(order)] > 0) present[distinct++] = order;
  }
  // Every sub-multiset once, its letters in ascending order; the empty one counts blank records.
  auto walk = [&](auto& self, std::size_t i, uint64_t key, int length) -> void {
    if (i == distinct) {
      tally(key);
      return;
    }
    const int order = present[i];
    uint64_t k = key;
    for (int n = 0; n <= have[static_cast<std::size_t>(order)]; ++n) {
      self(self, i + 1, k, length + n);
      k |= static_cast<uint64_t>(order + 1) << (5 * (length + n));
    }
  };
  walk(walk, 0, 0, 0);
  return count;
}

}  // namespace worddata
