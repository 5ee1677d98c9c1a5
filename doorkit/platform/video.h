// The local screen's video memory: 80 × 25 cells of (code page 437 character, PC attribute) and
// the hardware cursor. The local interpreter and the status rows write here; the console renderer
// draws it on the sysop's terminal. Nothing here knows about terminals.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct VideoMemory {
  std::array<Cell, kScreenColumns * kScreenRows> cells{};
  int cursorRow = 1;  // hardware cursor, 1-based
  int cursorColumn = 1;

  // Cell (row, column), both 1-based; the caller keeps them on the screen.
  Cell& At(int row, int column) {
    return cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }
  const Cell& At(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }
};

// Every cell blank in attribute attr, cursor home.
void VideoClear(VideoMemory& video, uint8_t attr);

// The fast screen write: text and attribute straight into memory from (row, column) on, running on
// into the next row as video memory does and stopping at the end of the screen; the cursor is not
// moved. Rows or columns off the screen write nothing.
void FastScreenWrite(VideoMemory& video, std::string_view text, int row, int column, uint8_t attr);

// The video scroll: the area of rows top..bottom, columns left..right (1-based, inclusive) moves
// up (or down) by lines; the lines that come in are blanks in attr. 0 lines, or as many lines as
// the area has or more, clears the area. Corners are clamped to the screen.
void ScrollWindow(VideoMemory& video, bool up, int lines, uint8_t attr, int top, int left, int bottom,
                  int right);

// The hardware cursor, clamped to the screen.
void SetCursor(VideoMemory& video, int row, int column);

}  // namespace platform
