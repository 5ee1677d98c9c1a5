// The local interpreter's inner operations, shared by its files: what a byte does to the screen,
// and the AVATAR sub-parser. Not for the rest of the kit.
#pragma once

#include <cstdint>

#include "doorkit/local_ansi.h"
#include "doorkit/platform/video.h"

namespace doorkit {

// Screen operations (local_ansi_screen.cpp). All of them stay inside the window.

// The current attribute as a cell attribute.
uint8_t LocalAttr(const LocalAnsi& a);
// Cursor to (column, row), clamped into the window.
void LocalMoveCursor(LocalAnsi& a, int column, int row);
// Writes one glyph at the cursor (shifting the rest of the line right in insert mode) and
// advances, wrapping to the next line at once past the right edge.
void LocalPrintGlyph(LocalAnsi& a, uint8_t ch);
// Next line; on the bottom line the window scrolls up instead.
void LocalLineFeed(LocalAnsi& a);
// Blanks in the current attribute from the cursor to the right edge; the cursor stays.
void LocalEraseToEndOfLine(LocalAnsi& a);
// The characters right of the cursor move one cell left; the right edge becomes a blank.
void LocalDeleteChar(LocalAnsi& a);
// Fills lines × columns cells from the cursor down and right, cut at the window's edges.
void LocalFillArea(LocalAnsi& a, int lines, int columns, platform::Cell cell);
// Scrolls the area up or down by lines (0 clears it), its corners first clamped into the window.
void LocalScrollArea(LocalAnsi& a, bool up, int lines, int top, int left, int bottom, int right);

// A byte in escape state 0 (local_ansi.cpp): printed, or the control it names.
void LocalNormalByte(LocalAnsi& a, uint8_t b);

// AVATAR (local_ansi_avatar.cpp).

// Byte 22: the next byte is an AVATAR command.
void AvatarBeginCommand(LocalAnsi& a);
// Byte 25: repeat character, the next two bytes are the character and the count.
void AvatarBeginRepeatChar(LocalAnsi& a);
// A byte in escape state 2 while the AVATAR state is not 0.
void AvatarByte(LocalAnsi& a, uint8_t b);

}  // namespace doorkit
