// The fixed layout of the two word files, which the game reads and tools/make_word_data writes:
// which dictionary records hold the words of each initial letter, and how many records each file
// has. Both files are bare arrays of 8-byte records numbered from 1, no header:
//
//   qqorv.esp   60109 records  one word each, 2 to 8 letters, left-justified, blank-padded
//   puzzle.esp  28404 records  one eight-letter word each, no padding
//
// The game's count and lookup both go by this table, so a dictionary that puts a word outside its
// letter's range makes that word unknown to the game.
#pragma once

#include <array>
#include <cstdint>

namespace common {

inline constexpr int32_t kPuzzleRecords = 28404;      // the pick draws from records 1 to this
inline constexpr int32_t kDictionaryRecords = 60109;  // the last record of the Z row

// One row: the records [first, last] (inclusive, from 1) that hold the words beginning with letter.
// Neighbouring rows share their boundary record (7742 is the last A record and the first B one),
// which holds a word of one of the two letters; N and ñ share row 14.
struct LetterRange {
  char letter;  // 'A'..'Z'; row 14 ('N') also stands for ñ
  int32_t first;
  int32_t last;
};

inline constexpr std::array<LetterRange, 26> kLetterRanges = {{
    {'A', 1, 7742},      {'B', 7742, 10817},  {'C', 10817, 18820}, {'D', 18820, 21484}, {'E', 21484, 25235},
    {'F', 25235, 27518}, {'G', 27518, 29710}, {'H', 29710, 31280}, {'I', 31280, 32560}, {'J', 32560, 33399},
    {'K', 33399, 33437}, {'L', 33437, 35683}, {'M', 35683, 39463}, {'N', 39463, 40529}, {'O', 40529, 41812},
    {'P', 41812, 46752}, {'Q', 46752, 47075}, {'R', 47075, 50537}, {'S', 50537, 53611}, {'T', 53611, 57159},
    {'U', 57159, 57600}, {'V', 57600, 59286}, {'W', 59286, 59298}, {'X', 59298, 59316}, {'Y', 59316, 59537},
    {'Z', 59537, 60109},
}};

}  // namespace common
