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
       std::string("│ \x1b[37mRELOJ: \x1b[41m 0 \x1b[31;44m"_cp) + Repeat("■"_cp, 8) + "\x1b[33m" +
           Repeat("■"_cp, 8) + "\x1b[36m" + Repeat("■"_cp, 44) + "\x1b[41m  \x1b[37m  \x1b[2C\x1b[30;40m" +
           std::string("│"_cp) + "\x1b[0m");
  PutText(kit, 8, 74, 15, 4, ShownNumber(minutesPerGame));
  SetColor(kit, 8, 0);
  Line(kit, 9, Box("└"_cp, 77, "┘"_cp));
  Line(kit, 10, Box("┌"_cp, 77, "┐"_cp));
  Line(kit, 11, std::string("│\x1b[30C\x1b[41m                \x1b[31C\x1b[40m│"_cp));
  Line(kit, 12, Box("└"_cp, 77, "┘"_cp));
  Line(kit, 13, Box("┌"_cp, 77, "┐"_cp));
  Line(kit, 14, "│ \x1b[0;32m1.\x1b[13C6.\x1b[13C11.\x1b[13C16.\x1b[13C21.\x1b[11C\x1b[1;30m│"_cp);
  SetColor(kit, 8, 0);
  Line(kit, 15, "│ \x1b[0;32m2.\x1b[13C7.\x1b[13C12.\x1b[13C17.\x1b[13C22.\x1b[11C\x1b[1;30m│"_cp);
  Line(kit, 16, "│ \x1b[0;32m3.\x1b[13C8.\x1b[13C13.\x1b[13C18.\x1b[13C23.\x1b[11C\x1b[1;30m│"_cp);
  Line(kit, 17, "│ \x1b[0;32m4.\x1b[13C9.\x1b[13C14.\x1b[13C19.\x1b[13C24.\x1b[11C\x1b[1;30m│"_cp);
  Line(kit, 18, "│ \x1b[0;32m5.\x1b[12C10.\x1b[13C15.\x1b[13C20.\x1b[13C25.\x1b[11C\x1b[1;30m│"_cp);
  Line(kit, 19, Box("└"_cp, 77, "┘"_cp));
  Line(kit, 20, Box("┌"_cp, 39, "┐┌"_cp) + Repeat("─"_cp, 36) + std::string("┐"_cp));
  Line(kit, 21,
       "│\x1b[39C││  \x1b[0;36m(\x1b[1;33mC\x1b[0;36m)omenzar  (\x1b[1;33mD\x1b[0;36m)ejar  "
       "(\x1b[1;33mR\x1b[0;36m)"
       "efrescar  \x1b[1;30m│"_cp);
  Line(kit, 22, Box("└"_cp, 39, "┘└"_cp) + Repeat("─"_cp, 36) + std::string("┘"_cp) + "\x1b[0m");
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
