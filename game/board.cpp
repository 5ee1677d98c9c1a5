#include "game/board.h"

#include <array>
#include <string>

#include "doorkit/input.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"
#include "doorkit/platform/cp437.h"
#include "game/round_clock.h"

namespace game {

namespace {

using namespace doorkit;

constexpr int16_t kGaugeRow = 8;
constexpr int kTimeUpTicks = 54;

std::string Repeat(std::string_view piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

std::string Box(std::string_view left, int n, std::string_view right) {
  return std::string(left) + Repeat("─"_cp, n) + std::string(right);
}

void Line(DoorKit& kit, int16_t row, std::string_view text) {
  MoveCursor(kit, row, 1);
  SendText(kit, text);
}

// The banner: the name in a three-row block font between two frame lines. Each row goes out in
// two pieces (the second from its column on); the letters are red left of that column and dark
// grey right of it.
constexpr std::array<std::string_view, 3> kFont = {
    "#### #  # #### #### #  # #### #   ",
    "#  # #  # #  # #### #  # ###  #   ",
    "#########  ####  #  # ##   #### ####",
};
constexpr std::array<int16_t, 5> kBannerSplit = {70, 52, 54, 56, 54};
constexpr int16_t kFontColumn = 23;

std::string FontRow(std::string_view pattern) {
  std::string cells(77, ' ');
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '#')
      cells[static_cast<std::size_t>(kFontColumn - 2) + i] = static_cast<char>(0xDF);  // ▀
  }
  return cells;
}

void DrawBanner(DoorKit& kit) {
  const int16_t split0 = kBannerSplit[0];
  PutText(kit, 1, 1, 14, 0, Box("┌"_cp, split0 - 2, ""));
  PutText(kit, 1, split0, 14, 0, Box("", 79 - split0, "┐"_cp));
  for (int16_t i = 0; i < 3; ++i) {
    const auto row = static_cast<int16_t>(2 + i);
    const int16_t split = kBannerSplit[static_cast<std::size_t>(row - 1)];
    const std::string cells = FontRow(kFont[static_cast<std::size_t>(i)]);  // columns 2-78
    const auto cut = static_cast<std::size_t>(split - 2);
    PutText(kit, row, 1, 14, 0, "│"_cp);
    SetColor(kit, 4, 0);
    SendText(kit, cells.substr(0, cut));
    PutText(kit, row, split, 8, 0, cells.substr(cut));
    SetColor(kit, 14, 0);
    SendText(kit, "│"_cp);
  }
  const int16_t split4 = kBannerSplit[4];
  PutText(kit, 5, 1, 14, 0, Box("└"_cp, split4 - 2, ""));
  PutText(kit, 5, split4, 14, 0, Repeat("─"_cp, 79 - split4 - 5));
  SetColor(kit, 4, 0);
  SendText(kit, "v2.2");
  SetColor(kit, 14, 0);
  SendText(kit, "─┘"_cp);
}

// The frame's own dark grey, and the key line's cyan with its keys in yellow.
constexpr AnsiColor kFrame = {.bold = true, .fg = 0};
constexpr AnsiColor kKeyText = {.reset = true, .fg = 3};

std::string Key(char key) {
  return AnsiColorCode({.bold = true, .fg = 6}) + key + AnsiColorCode(kKeyText) + ")";
}

// Rows 14 to 18: the slot numbers in green, each column's number ending two columns before its
// word, the frame's right edge in column 79.
std::string SlotNumbersRow(int16_t row) {
  std::string s = std::string("│ "_cp) + AnsiColorCode({.reset = true, .fg = 2});
  int16_t column = 3;
  for (int slot = row - 13; slot <= kWordSlots; slot += 5) {
    const std::string number = std::to_string(slot) + ".";
    const auto at = static_cast<int16_t>(SlotColumn(slot) - 1 - static_cast<int16_t>(number.size()));
    if (at > column) s += AnsiRightCode(at - column);
    s += number;
    column = static_cast<int16_t>(at + number.size());
  }
  return s + AnsiRightCode(79 - column) + AnsiColorCode(kFrame) + std::string("│"_cp);
}

}  // namespace

int16_t SlotRow(int slot) { return static_cast<int16_t>(14 + (slot - 1) % 5); }

int16_t SlotColumn(int slot) {
  constexpr std::array<int16_t, 5> kColumns = {6, 21, 37, 53, 69};
  return kColumns[static_cast<std::size_t>((slot - 1) / 5)];
}

void PutText(DoorKit& kit, int16_t row, int16_t column, int16_t fg, int16_t bg, std::string_view text) {
  MoveCursor(kit, row, column);
  SetColor(kit, fg, bg);
  SendText(kit, text);
}

void ClearPromptArea(DoorKit& kit) { PutText(kit, kPromptRow, 2, 14, 0, std::string(39, ' ')); }

void ShowPrompt(DoorKit& kit, std::string_view text, int16_t fg, int16_t bg) {
  ClearPromptArea(kit);
  PutText(kit, kPromptRow, 2, fg, bg, text);
}

void ShowPuzzleLetters(DoorKit& kit, const RoundState& round) {
  std::string spaced;
  for (char c : round.puzzle.puzzleWord) {
    if (!spaced.empty()) spaced += ' ';
    spaced += c;
  }
  SetColor(kit, 15, 4);
  MoveCursor(kit, 11, 1);
  SendText(kit, CenterText(kit, spaced));
}

void ShowSlot(DoorKit& kit, int slot, std::string_view word) {
  PutText(kit, SlotRow(slot), SlotColumn(slot), 15, 0, word);
}

void DrawBoard(DoorKit& kit, int32_t minutesPerGame) {
  ClearScreen(kit);
  DrawBanner(kit);
  SetColor(kit, 4, 0);
  MoveCursor(kit, 6, 1);
  SendText(kit, CenterText(kit, "Edición en español para BBS"_cp));
  PutText(kit, 6, 65, 3, 0, "ñ = (ALT 164)"_cp);
  SetColor(kit, 8, 0);
  Line(kit, 7, Box("┌"_cp, 77, "┐"_cp));
  Line(kit, 8,
       std::string("│ "_cp) + AnsiColorCode({.fg = 7}) + "RELOJ: " + AnsiColorCode({.bg = 4}) + " 0 " +
           AnsiColorCode({.fg = 4, .bg = 1}) + Repeat("■"_cp, 8) + AnsiColorCode({.fg = 6}) +
           Repeat("■"_cp, 8) + AnsiColorCode({.fg = 3}) + Repeat("■"_cp, 44) + AnsiColorCode({.bg = 4}) +
           "  " + AnsiColorCode({.fg = 7}) + "  " + AnsiRightCode(2) + AnsiColorCode({.fg = 0, .bg = 0}) +
           std::string("│"_cp) + AnsiColorCode({.reset = true}));
  PutText(kit, 8, 74, 15, 4, ShownNumber(minutesPerGame));
  SetColor(kit, 8, 0);
  Line(kit, 9, Box("└"_cp, 77, "┘"_cp));
  Line(kit, 10, Box("┌"_cp, 77, "┐"_cp));
  Line(kit, 11,
       std::string("│"_cp) + AnsiRightCode(30) + AnsiColorCode({.bg = 4}) + std::string(16, ' ') +
           AnsiRightCode(31) + AnsiColorCode({.bg = 0}) + std::string("│"_cp));
  Line(kit, 12, Box("└"_cp, 77, "┘"_cp));
  Line(kit, 13, Box("┌"_cp, 77, "┐"_cp));
  for (int16_t row = 14; row <= 18; ++row) {
    if (row == 15) SetColor(kit, 8, 0);
    Line(kit, row, SlotNumbersRow(row));
  }
  Line(kit, 19, Box("└"_cp, 77, "┘"_cp));
  Line(kit, 20, Box("┌"_cp, 39, "┐┌"_cp) + Repeat("─"_cp, 36) + std::string("┐"_cp));
  Line(kit, 21,
       std::string("│"_cp) + AnsiRightCode(39) + std::string("││  "_cp) + AnsiColorCode(kKeyText) + "(" +
           Key('C') + "omenzar  (" + Key('D') + "ejar  (" + Key('R') + "efrescar  " + AnsiColorCode(kFrame) +
           std::string("│"_cp));
  Line(kit, 22,
       Box("└"_cp, 39, "┘└"_cp) + Repeat("─"_cp, 36) + std::string("┘"_cp) + AnsiColorCode({.reset = true}));
}

void RefreshBoard(DoorKit& kit, RoundState& round) {
  DrawBoard(kit, round.minutesPerGame);
  if (ClockStarted(round)) ShowPuzzleLetters(kit, round);
  PutText(kit, 11, 2, 15, 0, "Palabras posibles: " + ShownNumber(round.puzzle.possibleCount) + "     ");
  PutText(kit, 11, 54, 15, 0, "Complejidad: ");
  PutText(kit, 11, 67, 11, 0, ComplexityOf(round.puzzle.possibleCount).text);
  for (int slot = 1; slot <= kWordSlots; ++slot) {
    const std::string& word = round.foundWords[static_cast<std::size_t>(slot - 1)];
    if (!word.empty()) ShowSlot(kit, slot, word);
  }
  if (ClockStarted(round)) {
    if (CheckRoundClock(kit, round)) return;
    for (int16_t column = round.gaugeColumn; column <= kGaugeRight; ++column) {
      PutText(kit, kGaugeRow, column, 0, 1, "■"_cp);
    }
    round.promptLost = true;
  } else {
    ShowPrompt(kit, kStartPrompt, 15, 2);
  }
}

bool CheckRoundClock(DoorKit& kit, RoundState& round) {
  if (TimeIsUp(round)) return true;
  round.elapsedSeconds = PlayingTime(round.startTime, RoundTimeOfDay(kit));
  if (round.elapsedSeconds > round.durationSeconds) {
    ShowPrompt(kit, "      Lo lamento.  Tiempo agotado      ", 14, 4);
    PauseTicks(kit, kTimeUpTicks);
    round.phase = RoundPhase::TimeUp;
    return true;
  }
  const int16_t column = GaugeColumnAt(round.elapsedSeconds, round.minutesPerGame);
  if (column != round.gaugeColumn) {
    round.gaugeColumn = column;
    PutText(kit, kGaugeRow, column, 0, 1, "■■"_cp);
    MoveCursor(kit, kPromptRow, 40);
  }
  return false;
}

}  // namespace game
