// The renderer of the sysop's console: from the video memory to the bytes that make a UTF-8 ANSI
// terminal show it. It remembers what the terminal shows (cells, last attribute, cursor) and emits
// only the difference, so an idle screen costs nothing and a changed cell a few bytes.
//
// Each cell's byte is drawn as its code page 437 glyph (0x01-0x1F as ☺☻♥..., 0 as a blank). The
// PC attribute becomes SGR: foreground 30-37 / 90-97 (bright), background 40-47, blink 5; the PC's
// colour order (blue 1, green 2, red 4) is turned into the terminal's (red 1, green 2, blue 4).
// A terminal smaller than 80 × 25 shows the top-left part that fits.
#pragma once

#include <array>
#include <string>

#include "doorkit/platform/video.h"

namespace platform {

struct ConsoleScreen {
  std::array<Cell, kScreenColumns * kScreenRows> shown{};  // what the terminal shows
  bool valid = false;      // false: the next frame clears the terminal and draws every cell
  int rows = kScreenRows;  // the part of the screen the terminal has room for
  int columns = kScreenColumns;
  int attr = -1;      // the attribute the terminal's pen has; -1 unknown
  int cursorRow = 0;  // where the terminal's cursor stands, 1-based; 0 unknown
  int cursorColumn = 0;
};

// The bytes that bring the terminal from what it shows to video, cursor included; empty when
// nothing changed. screen is updated as if the bytes had been written.
std::string ConsoleRenderFrame(ConsoleScreen& screen, const VideoMemory& video);

// The next frame is a full draw after a clear (the terminal's content is unknown).
void ConsoleRenderInvalidate(ConsoleScreen& screen);

// The terminal's size changed to rows × columns (0 for unknown: the full screen is assumed); the
// next frame is a full draw.
void ConsoleRenderResize(ConsoleScreen& screen, int rows, int columns);

// Appends the SGR sequence that changes the pen from attribute from (-1 unknown) to to; nothing
// when they are the same.
void ConsoleAppendSgr(std::string& out, int from, uint8_t to);

}  // namespace platform
