#include "doorkit/platform/video.h"

#include <algorithm>

namespace platform {

void VideoClear(VideoMemory& video, uint8_t attr) {
  video.cells.fill(Cell{' ', attr});
  video.cursorRow = 1;
  video.cursorColumn = 1;
}

void FastScreenWrite(VideoMemory& video, std::string_view text, int row, int column, uint8_t attr) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
  auto offset = static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
  for (char ch : text) {
    if (offset >= video.cells.size()) break;
    video.cells[offset++] = Cell{static_cast<uint8_t>(ch), attr};
  }
}

void ScrollWindow(VideoMemory& video, bool up, int lines, uint8_t attr, int top, int left, int bottom,
                  int right) {
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, 1, kScreenRows);
  left = std::clamp(left, 1, kScreenColumns);
  right = std::clamp(right, 1, kScreenColumns);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  const Cell blank{' ', attr};
  if (up) {
    for (int r = top; r <= bottom; ++r) {
      const int from = r + lines;
      for (int c = left; c <= right; ++c) video.At(r, c) = from <= bottom ? video.At(from, c) : blank;
    }
  } else {
    for (int r = bottom; r >= top; --r) {
      const int from = r - lines;
      for (int c = left; c <= right; ++c) video.At(r, c) = from >= top ? video.At(from, c) : blank;
    }
  }
}

void SetCursor(VideoMemory& video, int row, int column) {
  video.cursorRow = std::clamp(row, 1, kScreenRows);
  video.cursorColumn = std::clamp(column, 1, kScreenColumns);
}

}  // namespace platform
