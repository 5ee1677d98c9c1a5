// The local interpreter: draws every byte sent to the caller on the local screen the way an ANSI
// and AVATAR terminal would, straight into video memory. Its cursor and attribute are also the
// kit's model of the caller's screen. It knows cells, not terminals.
#pragma once

#include <cstdint>
#include <string>

#include "doorkit/platform/video.h"

namespace doorkit {

struct LocalAnsi {
  platform::VideoMemory* video = nullptr;  // where it draws; set before ResetLocalScreen

  // The model of the caller's screen, read by the output core.
  int column = 1;  // 1-based, inside the window
  int row = 1;
  int attribute = 7;
  bool avatarEnabled = true;  // option 19: off swallows the AVATAR bytes 22 and 25

  int windowLeft = 1, windowTop = 1, windowRight = 80, windowBottom = 25;
  int savedColumn = 1, savedRow = 1;

  // Parser state (see local_ansi.cpp).
  // ...
};

// Attribute 7, parser idle, window 1, 1, 80, screenLength, cursor at its top left.
void ResetLocalScreen(LocalAnsi& a, int screenLength);
// Accepted when left <= right <= 80 and top <= bottom <= 25, else the window becomes 1, 1, 80, 25;
// cursor and saved cursor go to (left, top).
void SetLocalWindow(LocalAnsi& a, int left, int top, int right, int bottom);
// Blanks the window in the current attribute; cursor to its top left.
void LocalClearWindow(LocalAnsi& a);
// Scrolls the window up one line; the new line in the current attribute.
void LocalScrollUp(LocalAnsi& a);
// Clamps column and row into the window.
void ClampToWindow(const LocalAnsi& a, int& column, int& row);
// Interprets one byte.
void LocalPutChar(LocalAnsi& a, uint8_t code);

}  // namespace doorkit
