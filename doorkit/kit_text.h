// The kit's small string utilities, shared by both programs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace doorkit {

// s in lower case, its first character and every character after an apostrophe, a blank, a hyphen
// or a full stop in upper case ("jOHN o'brien-smith" gives "John O'Brien-Smith"). Only A-Z and
// a-z change case. s itself is changed and also returned.
std::string& ProperName(std::string& s);

// Cuts s at every sep into at most maxParts parts, from the left; when the parts run out before
// the maximum, the rest of s after the last sep is one more part (possibly empty). An empty s gives
// no parts. "a;b;;c" at ";" gives a, b, "", c; with a maximum of 2, a and b; "a;" gives a and "".
std::vector<std::string> SplitText(std::string_view s, int maxParts, std::string_view sep);

// The decimal text of n with no blanks ("-5").
std::string IntText(int32_t n);

// A number as the screens, the bulletins and the drop files show it: one leading blank where a
// minus sign would stand (" 5", "-5").
std::string ShownNumber(int64_t n);

// The numeric value of a text as the kit takes it: leading blanks skipped, an optional minus sign,
// "&H" for hexadecimal, the digits up to the first other character; "" or no digits give 0.
int32_t IntegerValue(std::string_view s);

// s without its control bytes (below 32, and 127): what is left is text, which no terminal takes
// as a command.
std::string WithoutControlBytes(std::string_view s);

// Upper case of "a"-"z" only.
std::string UpperAscii(std::string_view s);

}  // namespace doorkit
