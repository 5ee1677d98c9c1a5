// A puzzle's spellable dictionary records, counted as the game counts them, without reading the
// whole dictionary for each puzzle.
//
// The game scans every range whose letter the puzzle holds and counts each record whose word the
// puzzle's letters can spell, each letter of the puzzle used at most once; a boundary record is
// counted once for every scanned range it belongs to. A record can be spelled exactly when its
// letters, as a multiset, are a sub-multiset of the puzzle's, so the index keys each record by its
// sorted letters and the count tries the puzzle's at most 256 sub-multisets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace worddata {

struct SpellIndex {
  struct Item {
    uint64_t key;  // the record's letters in Spanish order, 5 bits each
    int rowA;      // the ranges that hold the record: one, or two for a boundary record
    int rowB;      // -1 when there is only one
  };
  std::vector<Item> items;  // sorted by key
};

// records[0] is record 1. A record holding anything but letters and trailing blanks is left out:
// only a puzzle holding that same character could spell it.
SpellIndex BuildSpellIndex(const std::vector<std::string>& records);

// The count for a puzzle of eight letters (either case of "a"-"z", and "ñ").
int CountSpellable(const SpellIndex& index, std::string_view puzzle);

}  // namespace worddata
