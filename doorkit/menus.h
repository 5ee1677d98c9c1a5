// Boxes of code page 437 line characters and the light-bar menu drawn in one. Both are built from
// the output core alone, so the caller and the local screen see the same bytes; both work in ANSI
// and AVATAR (the one cursor-forward and cursor-left they use are ANSI in either emulation).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "doorkit/kit_state.h"

namespace doorkit {

// The frame styles: 2 double horizontal lines with single vertical ones, 3 the other way round,
// 4 double all round, anything else single.
inline constexpr int16_t kBoxSingle = 1;
inline constexpr int16_t kBoxDoubleTop = 2;
inline constexpr int16_t kBoxDoubleSide = 3;
inline constexpr int16_t kBoxDouble = 4;

// Frames the rectangle of columns left..right and rows top..bottom (1-based, corners included)
// and paints its inside with blanks in the current colours. A non-zero shadow adds a dark grey
// shadow two columns wide at right + 1 and right + 2 and one row below, starting two columns right
// of left. The caller's colours are back at the end. Sends nothing in plain ASCII.
void DrawBox(DoorKit& kit, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style,
             int16_t shadow);

// Shows items[0..count-1] (choices 1..count) centred in a box from row top, title on its top
// border, each choice in fg on bg with its first character, its hot key, in keyFg; then moves a
// ">...<" bar with the cursor keys of either side (up, down, home, end) and the keypad digits 8,
// 2, 7 and 1, wrapping round at both ends, until Enter or a choice's first character (compared
// with the key in upper case) picks one. choice gets the number of the chosen item; the caller's
// colours are back at the end. count is cut to the number of items. Waits like every key wait of
// the kit: asleep between keys, with the inactivity limit and the sysop keys in force.
void ListMenu(DoorKit& kit, std::string_view title, std::span<const std::string> items, int16_t count,
              int16_t& choice, int16_t fg, int16_t keyFg, int16_t bg, int16_t top, int16_t style,
              int16_t shadow);

}  // namespace doorkit
