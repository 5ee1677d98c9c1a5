#include "doorkit/local_ansi.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/platform/video.h"

namespace {

using namespace std::string_literals;
using doorkit::LocalAnsi;
using platform::Cell;

struct Window {
  int left, top, right, bottom;
};
constexpr Window kFullScreen{1, 1, 80, 25};

constexpr int kAnyAttr = -1;
const Cell kUntouched{'.', 0x07};

// A screen whose every cell starts as a grey dot, so each cell written or cleared shows.
struct Screen {
  platform::VideoMemory video;
  LocalAnsi a;

  explicit Screen(Window w = kFullScreen, bool avatar = true) {
    video.cells.fill(kUntouched);
    a.video = &video;
    doorkit::ResetLocalScreen(a, 25);
    a.avatarEnabled = avatar;
    doorkit::SetLocalWindow(a, w.left, w.top, w.right, w.bottom);
  }

  std::string Text(int row, int column, std::size_t n) const {
    std::string out;
    for (int c = column; c < column + static_cast<int>(n) && c <= platform::kScreenColumns; ++c) {
      out.push_back(static_cast<char>(video.At(row, c).ch));
    }
    return out;
  }
};

// Cells from (row, column) on: their characters and, unless kAnyAttr, all in one attribute.
struct Cells {
  int row, column;
  std::string text;
  int attr = kAnyAttr;
};

void ExpectCells(const Screen& s, const Cells& want) {
  EXPECT_EQ(s.Text(want.row, want.column, want.text.size()), want.text)
      << "at row " << want.row << ", column " << want.column;
  if (want.attr == kAnyAttr) return;
  for (int i = 0; i < static_cast<int>(want.text.size()); ++i) {
    EXPECT_EQ(s.video.At(want.row, want.column + i).attr, want.attr)
        << "attribute at row " << want.row << ", column " << want.column + i;
  }
}

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// Runs the bytes on a fresh screen twice, once in one write and once one byte per write, and
// checks the result of each.
template <class Check>
void ReplayBothWays(std::string_view bytes, Window w, bool avatar, Check check) {
  for (bool byteByByte : {false, true}) {
    SCOPED_TRACE(byteByByte ? "fed byte by byte" : "fed in one write");
    Screen s(w, avatar);
    if (byteByByte) {
      for (char ch : bytes) doorkit::LocalPutText(s.a, std::string_view(&ch, 1));
    } else {
      doorkit::LocalPutText(s.a, bytes);
    }
    check(s);
  }
}

struct Script {
  const char* name;
  std::string bytes;
  int column, row, attribute;  // where the cursor and the attribute end up
  std::vector<Cells> cells;
  Window window = kFullScreen;
  bool avatar = true;
};

void RunScripts(const std::vector<Script>& scripts) {
  for (const auto& sc : scripts) {
    SCOPED_TRACE(sc.name);
    ReplayBothWays(sc.bytes, sc.window, sc.avatar, [&](const Screen& s) {
      EXPECT_EQ(s.a.column, sc.column);
      EXPECT_EQ(s.a.row, sc.row);
      EXPECT_EQ(s.a.attribute, sc.attribute);
      EXPECT_EQ(s.a.escapeState, doorkit::EscapeState::Normal) << "the parser is still inside a sequence";
      for (const auto& c : sc.cells) ExpectCells(s, c);
    });
  }
}

TEST(LocalAnsiCursor, PositionsMovesSavesAndClears) {
  RunScripts({
      {"CUP row;column", "\x1b[5;10HX", 11, 5, 7, {{5, 9, ".X.", 7}}},
      {"HVP is CUP", "\x1b[5;10fX", 11, 5, 7, {{5, 10, "X"}}},
      {"no parameters go home", "\x1b[3;3H\x1b[HX", 2, 1, 7, {{1, 1, "X."}}},
      {"zero parameters count as one", "\x1b[3;3H\x1b[0;0HX", 2, 1, 7, {{1, 1, "X."}}},
      {"coordinates are clamped to the window", "\x1b[99;199H", 80, 25, 7, {}},
      {"a missing first parameter leaves the second in slot 0", "\x1b[;5HX", 2, 5, 7, {{5, 1, "X."}}},
      {"relative moves", "\x1b[10;10H\x1b[3A\x1b[2C\x1b[D\x1b[BX", 12, 8, 7, {{8, 11, "X"}}},
      {"relative moves stop at the edges and never scroll",
       "Z\x1b[9A\x1b[9D\x1b[99B\x1b[199C",
       80,
       25,
       7,
       {{1, 1, "Z."}}},
      {"a count of 0 moves one", "\x1b[5;5H\x1b[0A\x1b[0C", 6, 4, 7, {}},
      {"save and restore", "\x1b[3;4H\x1b[s\x1b[10;10H\x1b[uX", 5, 3, 7, {{3, 4, "X"}}},
      {"ESC [ 2 J clears the window and homes",
       "\x1b[44m\x1b[5;5HX\x1b[2J",
       1,
       1,
       0x17,
       {{1, 1, Blanks(80), 0x17}, {5, 1, Blanks(80), 0x17}, {25, 1, Blanks(80), 0x17}}},
      {"ESC [ J clears as well", "\x1b[5;5HX\x1b[J", 1, 1, 7, {{5, 5, " ", 7}, {25, 1, Blanks(80), 7}}},
      {"EL blanks to the right edge and keeps the cursor",
       "\x1b[3;75H\x1b[41m\x1b[K",
       75,
       3,
       0x47,
       {{3, 74, ".", 7}, {3, 75, Blanks(6), 0x47}, {4, 75, "."}}},
      {"DSR is not answered and draws nothing", "AB\x1b[6nC", 4, 1, 7, {{1, 1, "ABC."}}},
  });
}

TEST(LocalAnsiColour, SelectGraphicRenditionFromGrey) {
  RunScripts({
      {"bold red", "\x1b[1;31m", 1, 1, 0x0C, {}},
      {"reset then blue background", "\x1b[1;33m\x1b[0;44m", 1, 1, 0x17, {}},
      {"no parameter resets", "\x1b[1;5;44m\x1b[m", 1, 1, 0x07, {}},
      {"blink", "\x1b[5m", 1, 1, 0x87, {}},
      {"reverse swaps the colours, bright and blink stay", "\x1b[1;5;31;44m\x1b[7m", 1, 1, 0xC9, {}},
      {"ANSI colour order becomes PC order", "\x1b[33;42m", 1, 1, 0x26, {}},
      {"ANSI blue on cyan", "\x1b[34;46m", 1, 1, 0x31, {}},
      {"unknown values are ignored", "\x1b[2;99;31;38m", 1, 1, 0x04, {}},
      {"an eleventh value is not collected", "\x1b[1;1;1;1;1;1;1;1;1;31;44m", 1, 1, 0x0C, {}},
      {"the attribute colours what is printed",
       "\x1b[1;33mA\x1b[0mB",
       3,
       1,
       0x07,
       {{1, 1, "A", 0x0E}, {1, 2, "B", 0x07}}},
  });
}

TEST(LocalAnsiAbandon, UnknownOrOverlongSequencesArePrinted) {
  RunScripts({
      {"ESC [ ? 7 h", "\x1b[?7h", 4, 1, 7, {{1, 1, "?7h."}}},
      {"a six-digit row: the digit after 198 abandons", "\x1b[123456H", 4, 1, 7, {{1, 1, "56H."}}},
      {"199 is collected, a digit after it is not", "\x1b[1999X", 3, 1, 7, {{1, 1, "9X."}}},
      {"1989 is the longest value", "\x1b[1989;5H", 5, 25, 7, {{1, 1, "."}}},
      {"an abandoning control byte still acts", "AB\x1b[5\rX", 2, 1, 7, {{1, 1, "XB."}}},
      {"ESC without [ is dropped",
       "\x1b"
       "AB",
       3,
       1,
       7,
       {{1, 1, "AB."}}},
      {"ESC ESC [ starts afresh", "\x1b\x1b[31mA", 2, 1, 0x04, {{1, 1, "A.", kAnyAttr}}},
  });
}

TEST(LocalAnsiMusic, TunesAreSwallowed) {
  RunScripts({
      {"a tune up to byte 14 is not shown",
       "\x1b[MFT120O3CDE\x0e"
       "AB",
       3,
       1,
       7,
       {{1, 1, "AB."}}},
      {"a tune swallows controls and AVATAR",
       "\x1b[MF\r\n\x16\x01\x1f\x0c\x0e"
       "A",
       2,
       1,
       7,
       {{1, 1, "A.", 7}, {2, 1, "."}}},
      {"ESC ends a tune and starts a sequence", "\x1b[MFabc\x1b[31mX", 2, 1, 0x04, {{1, 1, "X.", kAnyAttr}}},
      {"M not followed by F ends it and is printed", "\x1b[MxY", 3, 1, 7, {{1, 1, "xY."}}},
  });
}

TEST(LocalAnsiNormalBytes, ControlsPrintingWrapAndScroll) {
  RunScripts({
      {"CR", "ABC\rX", 2, 1, 7, {{1, 1, "XBC."}}},
      {"LF keeps the column", "AB\nC", 4, 2, 7, {{1, 1, "AB."}, {2, 1, "..C."}}},
      {"backspace is destructive", "ABC\x08\x08X", 3, 1, 7, {{1, 1, "AX .", 7}}},
      {"backspace stops at the left edge",
       "\x08"
       "A",
       2,
       1,
       7,
       {{1, 1, "A."}}},
      {"tab from column 1", "\tX", 9, 1, 7, {{1, 7, ".X."}}},
      {"tab from a stop goes to the next", "\x1b[1;8H\tX", 17, 1, 7, {{1, 16, "X"}}},
      {"tab stops at the right edge", "\x1b[1;79H\tX", 1, 2, 7, {{1, 79, ".X"}}},
      {"control codes show as glyphs", "\x00\x07\x01\x7f"s, 5, 1, 7, {{1, 1, "\x00\x07\x01\x7f."s, 7}}},
      {"form feed clears in cyan",
       "\x1b[44mAB\x0c",
       1,
       1,
       3,
       {{1, 1, Blanks(80), 3}, {25, 1, Blanks(80), 3}}},
      {"a glyph in column 80 wraps at once", "\x1b[1;79HABC", 2, 2, 7, {{1, 78, ".AB"}, {2, 1, "C."}}},
      {"wrapping on the last row scrolls",
       "\x1b[2;1HT\x1b[25;80HA",
       1,
       25,
       7,
       {{1, 1, "T."}, {24, 79, ".A"}, {25, 1, Blanks(80), 7}}},
      {"LF on the last row scrolls",
       "\x1b[2;1HT\x1b[25;1HZ\n",
       2,
       25,
       7,
       {{1, 1, "T."}, {24, 1, "Z."}, {25, 1, Blanks(80), 7}}},
  });
}

TEST(LocalAnsiAvatar, CommandsTakeExactlyTheirBytes) {
  const std::string letters = "\x1b[2;2HAA\x1b[3;2HBB\x1b[4;2HCC";  // a 2 x 3 block to scroll
  RunScripts({
      {"set attribute",
       "\x16\x01\x1e"
       "A",
       2,
       1,
       0x1E,
       {{1, 1, "A", 0x1E}}},
      {"an argument may be ESC",
       "\x16\x01\x1b"
       "A",
       2,
       1,
       0x1B,
       {{1, 1, "A.", kAnyAttr}}},
      {"blink", "\x16\x02", 1, 1, 0x87, {}},
      {"up and left", "\x1b[5;5H\x16\x03\x16\x05X", 5, 4, 7, {{4, 4, "X"}}},
      {"down and right", "\x1b[5;5H\x16\x04\x16\x06X", 7, 6, 7, {{6, 6, "X"}}},
      {"moves stop at the edges and never scroll",
       "\x1b[2;1HT\x1b[25;80H\x16\x04\x16\x06",
       80,
       25,
       7,
       {{2, 1, "T."}}},
      {"clear to end of line",
       "\x1b[44m\x1b[3;75H\x16\x07",
       75,
       3,
       0x17,
       {{3, 74, ".", 7}, {3, 75, Blanks(6), 0x17}}},
      {"goto", "\x16\x08\x05\x0aX", 11, 5, 7, {{5, 10, "X"}}},
      {"goto clamps row and column 0", "\x16\x08\x00\x00X"s, 2, 1, 7, {{1, 1, "X."}}},
      {"goto clamps past the screen", "\x16\x08\x63\xc8", 80, 25, 7, {}},
      {"insert mode", "ABCD\r\x16\x09XY", 3, 1, 7, {{1, 1, "XYABCD."}}},
      {"any other command ends insert mode", "ABC\r\x16\x09X\x16\x06Y", 4, 1, 7, {{1, 1, "XAYC."}}},
      {"insert mode loses the cell at the right edge",
       "\x1b[1;79HAB\x1b[1;79H\x16\x09X",
       80,
       1,
       7,
       {{1, 78, ".XA"}}},
      {"delete character", "ABCD\x1b[1;2H\x16\x0e", 2, 1, 7, {{1, 1, "ACD."}, {1, 80, " ", 7}}},
      {"scroll area up",
       letters + "\x1b[44m\x16\x0a\x01\x02\x02\x04\x03",
       4,
       4,
       0x17,
       {{1, 1, "...."}, {2, 1, ".BB."}, {3, 1, ".CC."}, {4, 1, ".  ."}, {4, 2, "  ", 0x17}, {5, 1, "...."}}},
      {"scroll area down",
       letters + "\x16\x0b\x01\x02\x02\x04\x03",
       4,
       4,
       7,
       {{1, 1, "...."}, {2, 1, ".  ."}, {3, 1, ".AA."}, {4, 1, ".BB."}, {5, 1, "...."}}},
      {"scroll area by 0 lines clears it",
       letters + "\x16\x0a\x00\x02\x02\x04\x03"s,
       4,
       4,
       7,
       {{2, 1, ".  ."}, {3, 1, ".  ."}, {4, 1, ".  ."}}},
      {"clear area from the cursor takes its attribute",
       "\x1b[3;5H\x16\x0c\x1e\x02\x03",
       5,
       3,
       0x1E,
       {{2, 5, "..."},
        {3, 4, ".", 7},
        {3, 5, Blanks(3), 0x1E},
        {3, 8, ".", 7},
        {4, 5, Blanks(3), 0x1E},
        {5, 5, "..."}}},
      {"clear area is cut at the window",
       "\x1b[24;79H\x16\x0c\x1e\x05\x05",
       79,
       24,
       0x1E,
       {{23, 79, ".."}, {24, 78, ".", 7}, {24, 79, Blanks(2), 0x1E}, {25, 79, Blanks(2), 0x1E}}},
      {"initialise area with a character",
       "\x1b[3;5H\x16\x0d\x1e\xb1\x02\x03",
       5,
       3,
       7,
       {{3, 4, ".", 7}, {3, 5, "\xb1\xb1\xb1", 0x1E}, {4, 5, "\xb1\xb1\xb1", 0x1E}, {5, 5, "..."}}},
      {"an area of 0 lines draws nothing",
       "\x16\x0d\x1e\xb1\x00\x05X"s,
       2,
       1,
       7,
       {{1, 1, "X."}, {2, 1, "."}}},
      {"repeat character",
       "\x19"
       "x"
       "\x05",
       6,
       1,
       7,
       {{1, 1, "xxxxx."}}},
      {"repeat character shows a control code as its glyph",
       "\x19\x0a\x03",
       4,
       1,
       7,
       {{1, 1, "\n\n\n."}, {2, 1, "."}}},
      {"repeat character wraps", "\x1b[1;79H\x19*\x04", 3, 2, 7, {{1, 79, "**"}, {2, 1, "**."}}},
      {"repeat character 0 times", "\x19*\x00Z"s, 2, 1, 7, {{1, 1, "Z."}}},
      {"repeat pattern",
       "\x16\x19\x02"
       "ab"
       "\x03",
       7,
       1,
       7,
       {{1, 1, "ababab."}}},
      {"a pattern may hold AVATAR",
       "\x16\x19\x04\x16\x01\x1f"
       "X"
       "\x02",
       3,
       1,
       0x1F,
       {{1, 1, "XX", 0x1F}}},
      {"a pattern may hold ANSI", "\x16\x19\x06\x1b[31mX\x02", 3, 1, 0x04, {{1, 1, "XX", 0x04}}},
      {"a pattern may hold a pattern",
       "\x16\x19\x07"
       "\x16\x19\x02"
       "ab"
       "\x02"
       "c"
       "\x02",
       11,
       1,
       7,
       {{1, 1, "ababcababc."}}},
      {"count 0 and length 0 still take their bytes",
       "\x16\x19\x02"
       "ab"
       "\x00"
       "\x16\x19\x00\x05"
       "Z"s,
       2,
       1,
       7,
       {{1, 1, "Z."}}},
      {"a byte that is no command is taken as a normal byte",
       "\x16"
       "Q"
       "\x16\x0f",
       3,
       1,
       7,
       {{1, 1, "Q\x0f."}}},
  });
}

TEST(LocalAnsiAvatar, SwitchedOffTheBytes22And25AreSwallowed) {
  RunScripts({
      {"22 swallowed, its command printed",
       "\x16\x01\x1e"
       "A",
       4,
       1,
       7,
       {{1, 1,
         "\x01\x1e"
         "A.",
         7}},
       kFullScreen,
       false},
      {"25 swallowed, its arguments printed",
       "\x19"
       "x"
       "\x05",
       3,
       1,
       7,
       {{1, 1, "x\x05."}},
       kFullScreen,
       false},
      {"form feed still clears in cyan", "AB\x0c", 1, 1, 3, {{1, 1, Blanks(80), 3}}, kFullScreen, false},
  });
}

// Nests a repeat pattern around the text, each level replaying its pattern count times.
std::string NestedPattern(std::string text, int levels, int count) {
  for (int i = 0; i < levels; ++i) {
    text = "\x16\x19"s + static_cast<char>(text.size()) + text + static_cast<char>(count);
  }
  return text;
}

TEST(LocalAnsiAvatar, PatternNestingIsBounded) {
  const struct {
    int levels;
    std::string row;
  } cases[] = {
      {doorkit::kLocalPatternNesting, "XY."},
      {doorkit::kLocalPatternNesting + 1, "Y."},  // too deep: read, not drawn
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    ReplayBothWays(NestedPattern("X", c.levels, 1) + "Y", kFullScreen, true, [&](const Screen& s) {
      ExpectCells(s, {1, 1, c.row});
    });
  }
}

TEST(LocalAnsiAvatar, HostileNestingEndsAndTheStreamStaysInStep) {
  // 60 levels of 255 repeats would ask for more replays than a computer can make.
  const std::string hostile = NestedPattern("X", 60, 255);
  ASSERT_LE(hostile.size(), 250u);
  ReplayBothWays(hostile + hostile + "\x1b[0m\x1b[1;1HEND", kFullScreen, true, [](const Screen& s) {
    ExpectCells(s, {1, 1, "END", 7});
    EXPECT_EQ(s.a.escapeState, doorkit::EscapeState::Normal);
    EXPECT_EQ(s.a.patternDepth, 0);
  });
}

TEST(LocalAnsiAvatar, TheLargestFlatPatternIsReplayedInFull) {
  // 255 bytes 255 times: 65025 glyphs from the top left end 65 cells into the last row.
  const std::string flat = "\x16\x19\xff"s + std::string(255, 'a') + "\xff";
  ReplayBothWays(flat, kFullScreen, true, [](const Screen& s) {
    EXPECT_EQ(s.a.column, 66);
    EXPECT_EQ(s.a.row, 25);
    ExpectCells(s, {25, 64, "aa "});
  });
}

TEST(LocalAnsiWindow, DrawingStaysInsideASmallerWindow) {
  const Window w{10, 5, 30, 8};
  const std::string windowBlanks = Blanks(21);
  RunScripts({
      {"CUP counts from the window", "\x1b[HX\x1b[2;3HY", 13, 6, 7, {{5, 9, ".X."}, {6, 11, ".Y."}}, w},
      {"text wraps at the right edge to the left edge",
       "\x1b[1;20HABCDEFGHIJKL",
       20,
       6,
       7,
       {{5, 28, ".AB."}, {6, 9, ".CDEFGHIJKL."}},
       w},
      {"a line feed on the bottom row scrolls only the window",
       "\x1b[2;1HT\x1b[4;1H\n",
       10,
       8,
       7,
       {{4, 10, "."}, {5, 9, ".T."}, {6, 10, "."}, {8, 9, "." + windowBlanks + "."}, {9, 10, "."}},
       w},
      {"ESC [ 2 J clears only the window",
       "\x1b[44m\x1b[3;3HX\x1b[2J",
       10,
       5,
       0x17,
       {{4, 10, "."},
        {5, 9, ".", 7},
        {5, 10, windowBlanks, 0x17},
        {8, 10, windowBlanks, 0x17},
        {5, 31, ".", 7},
        {9, 10, "."}},
       w},
      {"AVATAR goto takes screen coordinates, clamped into the window",
       "\x16\x08\x06\x0c"
       "X"
       "\x16\x08\x01\x01"
       "Y",
       11,
       5,
       7,
       {{6, 12, "X"}, {5, 10, "Y"}, {1, 1, "."}},
       w},
      {"an AVATAR scroll of the whole screen clears only the window",
       "\x16\x0a\x00\x01\x01\x19\x50"s,
       10,
       5,
       7,
       {{5, 9, "." + windowBlanks + "."}, {8, 10, windowBlanks}, {4, 10, "."}, {9, 30, "."}},
       w},
      {"an AVATAR area is cut at the window",
       "\x1b[4;20H\x16\x0d\x1e#\x05\x05",
       29,
       8,
       7,
       {{8, 28, ".##."}, {9, 29, ".."}},
       w},
      {"tab stops count from the screen's edge", "\t", 16, 5, 7, {}, w},
      {"a tab near the right edge stops there", "\x1b[1;20H\t", 30, 5, 7, {}, w},
      {"CR returns to the left edge", "AB\rX", 11, 5, 7, {{5, 9, ".XB."}}, w},
  });
}

TEST(LocalAnsiWindow, AnImpossibleWindowBecomesTheWholeScreen) {
  const Window rejected[] = {
      {1, 1, 81, 25}, {20, 1, 10, 25}, {1, 10, 80, 5}, {1, 1, 80, 26}, {0, 1, 80, 25}, {1, 0, 80, 25},
  };
  for (const auto& w : rejected) {
    SCOPED_TRACE(testing::Message() << w.left << "," << w.top << "," << w.right << "," << w.bottom);
    Screen s(Window{10, 5, 30, 8});
    doorkit::LocalPutText(s.a, "\x1b[3;3H\x1b[s");
    doorkit::SetLocalWindow(s.a, w.left, w.top, w.right, w.bottom);
    EXPECT_EQ(s.a.windowLeft, 1);
    EXPECT_EQ(s.a.windowTop, 1);
    EXPECT_EQ(s.a.windowRight, 80);
    EXPECT_EQ(s.a.windowBottom, 25);
    doorkit::LocalPutText(s.a, "X\x1b[uY");  // the saved cursor was reset with the cursor
    ExpectCells(s, {1, 1, "Y."});
  }
}

TEST(LocalAnsiWindow, ResetLeavesTheStatusRowsAloneAndTheParserIdle) {
  Screen s;
  doorkit::LocalPutText(s.a, "\x1b[1;33m\x16\x09\x1b[3");
  doorkit::ResetLocalScreen(s.a, 23);
  EXPECT_EQ(s.a.windowBottom, 23);
  doorkit::LocalPutText(s.a, "1mX\rZ");  // the half sequence is gone, and so is insert mode
  EXPECT_EQ(s.a.attribute, 7);
  ExpectCells(s, {1, 1, "ZmX.", 7});
  doorkit::LocalPutText(s.a, "\x1b[23;1HW\n");
  ExpectCells(s, {22, 1, "W."});
  ExpectCells(s, {23, 1, Blanks(80), 7});
  ExpectCells(s, {24, 1, std::string(80, '.'), 7});
  ExpectCells(s, {25, 1, std::string(80, '.'), 7});

  doorkit::ResetLocalScreen(s.a, 30);  // more rows than the screen has
  EXPECT_EQ(s.a.windowBottom, 25);
}

// Random streams rich in the bytes that matter must never draw outside the window (the cursor
// invariant is asserted after every byte in debug builds).
TEST(LocalAnsiRobustness, RandomStreamsNeverLeaveTheWindow) {
  const std::string alphabet =
      "\x1b[;0123456789HfABCDmsuJKnMF?\r\n\x08\t\x0c\x0e\x16\x19\x01\x02\x03\x04\x05\x06"
      "\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\xff\x00x"s;
  const Window windows[] = {{5, 3, 60, 20}, {1, 1, 80, 23}, {40, 12, 40, 12}};
  std::mt19937 random(1234);
  for (const auto& w : windows) {
    SCOPED_TRACE(testing::Message() << w.left << "," << w.top << "," << w.right << "," << w.bottom);
    Screen s(w);
    for (int i = 0; i < 200000; ++i) {
      const uint8_t b = random() % 4 == 0 ? static_cast<uint8_t>(random() % 256)
                                          : static_cast<uint8_t>(alphabet[random() % alphabet.size()]);
      doorkit::LocalPutChar(s.a, b);
    }
    EXPECT_GE(s.a.column, w.left);
    EXPECT_LE(s.a.column, w.right);
    EXPECT_GE(s.a.row, w.top);
    EXPECT_LE(s.a.row, w.bottom);
    int outside = 0;
    for (int r = 1; r <= platform::kScreenRows; ++r) {
      for (int c = 1; c <= platform::kScreenColumns; ++c) {
        const bool inside = r >= w.top && r <= w.bottom && c >= w.left && c <= w.right;
        if (!inside && !(s.video.At(r, c) == kUntouched)) ++outside;
      }
    }
    EXPECT_EQ(outside, 0) << "cells written outside the window";
  }
}

}  // namespace
