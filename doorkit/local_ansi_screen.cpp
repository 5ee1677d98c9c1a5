// What the interpreter's bytes do to the cells: the window, the cursor and the cell edits. Every
// write goes through LocalCell, so nothing lands outside video memory even if the fields of the
// struct were set by hand.
#include <algorithm>

#include "doorkit/local_ansi.h"
#include "doorkit/local_ansi_ops.h"

namespace doorkit {
namespace {

using platform::Cell;

bool WindowFitsScreen(int left, int top, int right, int bottom) {
  return 1 <= left && left <= right && right <= platform::kScreenColumns && 1 <= top && top <= bottom &&
         bottom <= platform::kScreenRows;
}

Cell* LocalCell(LocalAnsi& a, int row, int column) {
  if (a.video == nullptr || row < 1 || row > platform::kScreenRows || column < 1 ||
      column > platform::kScreenColumns) {
    return nullptr;
  }
  return &a.video->At(row, column);
}

void LocalPutCell(LocalAnsi& a, int row, int column, Cell cell) {
  if (Cell* c = LocalCell(a, row, column)) *c = cell;
}

Cell LocalBlank(const LocalAnsi& a) { return Cell{' ', LocalAttr(a)}; }

// Insert mode: the cells from the cursor to the right edge move one right; the last one is lost.
void LocalShiftLineRight(LocalAnsi& a) {
  for (int c = a.windowRight; c > a.column; --c) {
    if (Cell* from = LocalCell(a, a.row, c - 1)) LocalPutCell(a, a.row, c, *from);
  }
}

}  // namespace

uint8_t LocalAttr(const LocalAnsi& a) { return static_cast<uint8_t>(a.attribute & 0xFF); }

void SetLocalWindow(LocalAnsi& a, int left, int top, int right, int bottom) {
  if (!WindowFitsScreen(left, top, right, bottom)) {
    left = 1;
    top = 1;
    right = platform::kScreenColumns;
    bottom = platform::kScreenRows;
  }
  a.windowLeft = left;
  a.windowTop = top;
  a.windowRight = right;
  a.windowBottom = bottom;
  a.column = a.savedColumn = left;
  a.row = a.savedRow = top;
}

void ClampToWindow(const LocalAnsi& a, int& column, int& row) {
  column = std::clamp(column, a.windowLeft, a.windowRight);
  row = std::clamp(row, a.windowTop, a.windowBottom);
}

void LocalClearWindow(LocalAnsi& a) {
  if (a.video != nullptr) {
    platform::ScrollWindow(*a.video, true, 0, LocalAttr(a), a.windowTop, a.windowLeft, a.windowBottom,
                           a.windowRight);
  }
  a.column = a.windowLeft;
  a.row = a.windowTop;
}

void LocalScrollUp(LocalAnsi& a) {
  if (a.video == nullptr) return;
  platform::ScrollWindow(*a.video, true, 1, LocalAttr(a), a.windowTop, a.windowLeft, a.windowBottom,
                         a.windowRight);
}

void LocalMoveCursor(LocalAnsi& a, int column, int row) {
  ClampToWindow(a, column, row);
  a.column = column;
  a.row = row;
}

void LocalPrintGlyph(LocalAnsi& a, uint8_t ch) {
  if (a.insertMode) LocalShiftLineRight(a);
  LocalPutCell(a, a.row, a.column, Cell{ch, LocalAttr(a)});
  if (++a.column > a.windowRight) {
    a.column = a.windowLeft;
    LocalLineFeed(a);
  }
}

void LocalLineFeed(LocalAnsi& a) {
  if (a.row < a.windowBottom) {
    ++a.row;
  } else {
    a.row = a.windowBottom;
    LocalScrollUp(a);
  }
}

void LocalEraseToEndOfLine(LocalAnsi& a) {
  for (int c = a.column; c <= a.windowRight; ++c) LocalPutCell(a, a.row, c, LocalBlank(a));
}

void LocalDeleteChar(LocalAnsi& a) {
  for (int c = a.column; c < a.windowRight; ++c) {
    if (Cell* from = LocalCell(a, a.row, c + 1)) LocalPutCell(a, a.row, c, *from);
  }
  LocalPutCell(a, a.row, a.windowRight, LocalBlank(a));
}

void LocalFillArea(LocalAnsi& a, int lines, int columns, Cell cell) {
  const int lastRow = std::min(a.windowBottom, a.row + lines - 1);
  const int lastColumn = std::min(a.windowRight, a.column + columns - 1);
  for (int r = a.row; r <= lastRow; ++r) {
    for (int c = a.column; c <= lastColumn; ++c) LocalPutCell(a, r, c, cell);
  }
}

void LocalScrollArea(LocalAnsi& a, bool up, int lines, int top, int left, int bottom, int right) {
  ClampToWindow(a, left, top);
  ClampToWindow(a, right, bottom);
  if (a.video == nullptr) return;
  platform::ScrollWindow(*a.video, up, lines, LocalAttr(a), top, left, bottom, right);
}

}  // namespace doorkit
