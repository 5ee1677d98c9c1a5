#include "doorkit/platform/console_render.h"

#include <algorithm>

#include "doorkit/platform/cp437.h"
#include "doorkit/platform/pc_colours.h"

namespace platform {

namespace {

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// CUP: ESC [ row ; column H.
void AppendCursorTo(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

void AppendParam(std::string& out, bool& first, int n) {
  if (!first) out += ';';
  first = false;
  AppendNumber(out, n);
}

}  // namespace

void ConsoleAppendSgr(std::string& out, int from, uint8_t to) {
  if (from == to) return;
  const int fg = to & 0x0F;
  const int bg = (to >> 4) & 0x07;
  const bool blink = (to & 0x80) != 0;
  const int fgCode = fg < 8 ? 30 + kPcAnsiColour[fg] : 90 + kPcAnsiColour[fg - 8];
  const int bgCode = 40 + kPcAnsiColour[bg];
  // Blink can only be turned off by a reset, which takes the colours with it.
  const bool reset = from < 0 || ((from & 0x80) != 0 && !blink);

  out += "\x1b[";
  bool first = true;
  if (reset) AppendParam(out, first, 0);
  if (reset || (from & 0x0F) != fg) AppendParam(out, first, fgCode);
  if (reset || ((from >> 4) & 0x07) != bg) AppendParam(out, first, bgCode);
  if (blink && (reset || (from & 0x80) == 0)) AppendParam(out, first, 5);
  out += 'm';
}

void ConsoleRenderInvalidate(ConsoleScreen& screen) { screen.valid = false; }

void ConsoleRenderResize(ConsoleScreen& screen, int rows, int columns) {
  screen.rows = rows > 0 ? std::min(rows, kScreenRows) : kScreenRows;
  screen.columns = columns > 0 ? std::min(columns, kScreenColumns) : kScreenColumns;
  screen.valid = false;
}

std::string ConsoleRenderFrame(ConsoleScreen& screen, const VideoMemory& video) {
  std::string out;
  const bool full = !screen.valid;
  if (full) {
    // SGR 0 first, so that the clear leaves the terminal's own background and not the last cell's.
    out += "\x1b[0m\x1b[H\x1b[2J";
    screen.attr = -1;
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
    out.reserve(static_cast<std::size_t>(screen.rows * screen.columns) * 3);
  }
  for (int row = 1; row <= screen.rows; ++row) {
    for (int column = 1; column <= screen.columns; ++column) {
      const Cell& cell = video.At(row, column);
      Cell& shown = screen.shown[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
      if (!full && shown == cell) continue;
      if (screen.cursorRow != row || screen.cursorColumn != column) AppendCursorTo(out, row, column);
      ConsoleAppendSgr(out, screen.attr, cell.attr);
      screen.attr = cell.attr;
      cp437::AppendUtf8(out, cp437::kGlyphs[cell.ch]);
      shown = cell;
      // After the last column terminals differ (deferred wrap or not): the position is not trusted.
      screen.cursorRow = column < screen.columns ? row : 0;
      screen.cursorColumn = column < screen.columns ? column + 1 : 0;
    }
  }
  const int cursorRow = std::clamp(video.cursorRow, 1, screen.rows);
  const int cursorColumn = std::clamp(video.cursorColumn, 1, screen.columns);
  if (screen.cursorRow != cursorRow || screen.cursorColumn != cursorColumn) {
    AppendCursorTo(out, cursorRow, cursorColumn);
    screen.cursorRow = cursorRow;
    screen.cursorColumn = cursorColumn;
  }
  screen.valid = true;
  return out;
}

}  // namespace platform
