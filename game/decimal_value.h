// Numbers as the drop files and the command line write them: a text read the way a BASIC VAL
// reads it, and the value rounded the way BASIC rounds it to an integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace game {

// The value of leading blanks, an optional sign, digits with an optional decimal point, up to the
// first other character ("  2.5x" is 2.5, "-3" is -3); nullopt when no digit comes first.
std::optional<double> DecimalValue(std::string_view text);

// v rounded to the nearest integer, a tie going to the even one (2.5 gives 2, 3.5 gives 4),
// clamped to the range of int32_t.
int32_t RoundToEven(double v);

// RoundToEven of DecimalValue; 0 when the text holds no number.
int32_t RoundedValue(std::string_view text);

}  // namespace game
