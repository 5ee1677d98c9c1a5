// The dictionary's fixed layout: which records hold the words of each initial letter, and the sizes
// of the two word files. The game scans these same ranges, so a dictionary that puts a word outside
// its letter's range makes that word unknown to the game.
//
// Both files are bare arrays of 8-byte records numbered from 1, no header:
//
//   qqorv.esp   60109 records  one word each, 2 to 8 letters, left-justified, blank-padded
//   puzzle.esp  28404 records  one eight-letter word each, no padding
//
// Letters are "A"-"Z" (upper case) and "ñ" (byte 164, the only lower-case byte: the game
// upper-cases "a"-"z" only, so "ñ" must stay as it is everywhere).
#pragma once

#include <array>
#include <cstddef>

namespace worddata {

inline constexpr std::size_t kRecordSize = 8;
inline constexpr int kDictionaryRecords = 60109;
inline constexpr int kPuzzleRecords = 28404;

// One row: the records [first, last] (inclusive, from 1) that hold the words beginning with
// letter; row 14 also holds the words beginning with "ñ". Neighbouring rows share their boundary
// record, which holds a word of one of the two letters.
struct LetterRange {
  char letter;  // lower case
  int first;
  int last;
};

inline constexpr std::array<LetterRange, 26> kLetterRanges = {{
    {'a', 1, 7742},      {'b', 7742, 10817},  {'c', 10817, 18820}, {'d', 18820, 21484}, {'e', 21484, 25235},
    {'f', 25235, 27518}, {'g', 27518, 29710}, {'h', 29710, 31280}, {'i', 31280, 32560}, {'j', 32560, 33399},
    {'k', 33399, 33437}, {'l', 33437, 35683}, {'m', 35683, 39463}, {'n', 39463, 40529}, {'o', 40529, 41812},
    {'p', 41812, 46752}, {'q', 46752, 47075}, {'r', 47075, 50537}, {'s', 50537, 53611}, {'t', 53611, 57159},
    {'u', 57159, 57600}, {'v', 57600, 59286}, {'w', 59286, 59298}, {'x', 59298, 59316}, {'y', 59316, 59537},
    {'z', 59537, 60109},
}};

}  // namespace worddata
