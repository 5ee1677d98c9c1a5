#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "doorkit/platform/cp437.h"

namespace qvtest {

namespace {

// SGR colour index (red 1, green 2, blue 4) to PC colour (blue 1, green 2, red 4).
constexpr std::array<int, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// Glyph to byte, sorted by code point; the blank maps to 0x20, not to the blank-shown byte 0.
using GlyphTable = std::array<std::pair<char32_t, uint8_t>, 255>;

GlyphTable BuildGlyphTable() {
  GlyphTable table{};
  std::size_t n = 0;
  for (int b = 1; b < 256; ++b) {
    table[n++] = {cp437::kGlyphs[static_cast<std::size_t>(b)], static_cast<uint8_t>(b)};
  }
  std::sort(table.begin(), table.end());
  return table;
}

// A terminal's own colours, where the door left them to it, fold to the PC's nearest: light grey
// on black for a dark terminal, black on light grey for a light one.
int Fold(const VTermScreenCell& cell, bool light) {
  int fg = light ? 0 : 7;
  int bg = light ? 7 : 0;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.fg)) {
    const int idx = cell.fg.indexed.idx;
    if (idx < 16) fg = kPcColour[static_cast<std::size_t>(idx & 7)] | (idx >= 8 ? 8 : 0);
  }
  if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && VTERM_COLOR_IS_INDEXED(&cell.bg)) {
    const int idx = cell.bg.indexed.idx;
    if (idx < 16) bg = kPcColour[static_cast<std::size_t>(idx & 7)];
  }
  if (cell.attrs.bold) fg |= 8;
  if (cell.attrs.reverse) {
    const int swappedFg = (fg & 8) | bg;
    bg = fg & 7;
    fg = swappedFg;
  }
  return (bg << 4) | fg | (cell.attrs.blink ? 0x80 : 0);
}

void CheckPosition(int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    throw std::out_of_range("screen position " + std::to_string(row) + "," + std::to_string(column) +
                            " outside 25 x 80");
  }
}

}  // namespace

int ScreenByteOf(char32_t c) {
  static const GlyphTable table = BuildGlyphTable();
  if (c == U' ') return ' ';
  const auto it = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, uint8_t>{c, 0});
  if (it == table.end() || it->first != c) return -1;
  return it->second;
}

ScreenOracle::ScreenOracle(CallerTerminal terminal, bool lightTerminal) : light_(lightTerminal) {
  vt_ = vterm_new(kScreenRows, kScreenColumns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  if (light_) {
    VTermColor black, white;
    vterm_color_rgb(&black, 0, 0, 0);
    vterm_color_rgb(&white, 255, 255, 255);
    vterm_state_set_default_colors(state_, &black, &white);
  }
  vterm_screen_reset(screen_, 1);
  vterm_state_set_bold_highbright(state_, 0);
  vterm_output_set_callback(vt_, &ScreenOracle::OnOutput, this);
  adapter_.terminal = terminal;
  sink_.write = [this](std::string_view utf8) { FeedConsole(utf8); };
  sink_.cursor = [this](int& row, int& column) { CursorForAdapter(row, column); };
}

ScreenOracle::~ScreenOracle() { vterm_free(vt_); }

void ScreenOracle::OnOutput(const char* s, std::size_t len, void* user) {
  static_cast<ScreenOracle*>(user)->replies_.append(s, len);
}

void ScreenOracle::FeedCaller(std::string_view bytes) {
  if (adapter_.terminal == CallerTerminal::kUtf8) {
    FeedConsole(bytes);
  } else {
    BbsAdapterFeed(adapter_, bytes, sink_);
  }
}

void ScreenOracle::FeedConsole(std::string_view utf8) {
  if (!utf8.empty()) vterm_input_write(vt_, utf8.data(), utf8.size());
}

void ScreenOracle::CursorForAdapter(int& row, int& column) const {
  const ScreenPos p = Cursor();
  row = p.row;
  column = p.column;
}

ScreenCell ScreenOracle::Cell(int row, int column) const {
  CheckPosition(row, column);
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell out;
  const int b = cell.chars[0] == 0 ? ' ' : ScreenByteOf(cell.chars[0]);
  out.ch = static_cast<uint8_t>(b < 0 ? '?' : b);
  out.attr = static_cast<uint8_t>(Fold(cell, light_));
  return out;
}

std::string ScreenOracle::RowText(int row) const {
  CheckPosition(row, 1);
  std::string out;
  out.reserve(kScreenColumns);
  for (int column = 1; column <= kScreenColumns; ++column) {
    out += static_cast<char>(Cell(row, column).ch);
  }
  return out;
}

std::string ScreenOracle::RowTextTrimmed(int row) const {
  std::string out = RowText(row);
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

ScreenPos ScreenOracle::Cursor() const {
  VTermPos p{};
  vterm_state_get_cursorpos(state_, &p);
  return ScreenPos{p.row + 1, p.col + 1};
}

std::optional<ScreenPos> ScreenOracle::Find(std::string_view cp437) const {
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::size_t at = RowText(row).find(cp437);
    if (at != std::string::npos) return ScreenPos{row, static_cast<int>(at) + 1};
  }
  return std::nullopt;
}

std::string ScreenOracle::Dump() const {
  const ScreenPos cursor = Cursor();
  std::string out =
      "cursor at row " + std::to_string(cursor.row) + ", column " + std::to_string(cursor.column) + "\n";
  for (int row = 1; row <= kScreenRows; ++row) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d |", row);
    out += label;
    out += cp437::ToUtf8Glyphs(RowText(row));
    out += "|";
    // Attribute runs: "1-10:1E 11-80:07".
    int start = 1;
    int attr = Cell(row, 1).attr;
    for (int column = 2; column <= kScreenColumns + 1; ++column) {
      const int next = column <= kScreenColumns ? Cell(row, column).attr : -1;
      if (next == attr) continue;
      char run[24];
      std::snprintf(run, sizeof run, " %d-%d:%02X", start, column - 1, attr);
      out += run;
      start = column;
      attr = next;
    }
    out += "\n";
  }
  return out;
}

std::string ScreenOracle::TakeReplies() { return std::exchange(replies_, std::string()); }

}  // namespace qvtest
