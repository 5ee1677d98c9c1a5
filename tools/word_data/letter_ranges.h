// The word files' layout (common/letter_ranges.h) as the tool names it, and the record size.
//
// Letters are "A"-"Z" (upper case) and "ñ" (byte 164, the only lower-case byte: the game
// upper-cases "a"-"z" only, so "ñ" must stay as it is everywhere).
#pragma once

#include <cstddef>

#include "common/letter_ranges.h"

namespace worddata {

inline constexpr std::size_t kRecordSize = 8;
inline constexpr int kDictionaryRecords = common::kDictionaryRecords;
inline constexpr int kPuzzleRecords = common::kPuzzleRecords;

using common::kLetterRanges;
using common::LetterRange;

}  // namespace worddata
