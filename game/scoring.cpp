#include "game/scoring.h"

#include <array>
#include <string>

#include "doorkit/input.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"
#include "doorkit/platform/cp437.h"

namespace game {

namespace {

using namespace doorkit;

constexpr int16_t kCountEnd = 68;   // counts end here
constexpr int16_t kPointsEnd = 78;  // points end here

struct LevelTexts {
  std::string_view card;
  std::string_view multiplier;
};

LevelTexts TextsOf(Complexity level) {
  switch (level) {
    case Complexity::Hard:
      return {"Difícil.   SubTotal X 1.5"_cp, "X 1.50"};
    case Complexity::Moderate:
      return {"Moderado. SubTotal X 1.35", "X 1.35"};
    case Complexity::Normal:
      return {" Normal. SubTotal X 1.25 ", "X 1.25"};
    case Complexity::Easy:
      break;
  }
  return {"  Fácil. No Multiplier   "_cp, "X 1.00"};
}

// Integer forms of the multipliers, so that 1001 × 1.35 is 1351 and not a float's guess. The
// subtotal is never negative (a 25-word game holds 3500 points before its time bonus), so the
// division rounds down.
int32_t Multiply(Complexity level, int32_t subTotal) {
  switch (level) {
    case Complexity::Hard:
      return subTotal * 3 / 2;
    case Complexity::Moderate:
      return subTotal * 135 / 100;
    case Complexity::Normal:
      return subTotal * 5 / 4;
    case Complexity::Easy:
      break;
  }
  return subTotal;
}

std::string Rule(std::string_view start, int n3, int n37, int n4, int n9, std::string_view a,
                 std::string_view b, std::string_view c, std::string_view d) {
  std::string s(start);
  const std::string dash = std::string("─"_cp);
  for (int i = 0; i < n3; ++i) s += dash;
  s += a;
  for (int i = 0; i < n37; ++i) s += dash;
  s += b;
  for (int i = 0; i < n4; ++i) s += dash;
  s += c;
  for (int i = 0; i < n9; ++i) s += dash;
  s += d;
  return s;
}

std::string ThreeFields(std::string_view start, std::string_view a, std::string_view b, std::string_view c) {
  std::string s(start);
  const std::string dash = std::string("─"_cp);
  for (int i = 0; i < 24; ++i) s += dash;
  s += a;
  for (int i = 0; i < 37; ++i) s += dash;
  s += b;
  for (int i = 0; i < 14; ++i) s += dash;
  s += c;
  return s;
}

void RightAligned(DoorKit& kit, int16_t row, int16_t endColumn, int16_t fg, std::string_view text) {
  MoveCursor(kit, row, static_cast<int16_t>(endColumn + 1 - static_cast<int16_t>(text.size())));
  SetColor(kit, fg, 0);
  SendText(kit, text);
}

void Count(DoorKit& kit, int16_t row, int32_t n) { RightAligned(kit, row, kCountEnd, 14, ShownNumber(n)); }
void Points(DoorKit& kit, int16_t row, int32_t n) { RightAligned(kit, row, kPointsEnd, 15, ShownNumber(n)); }

// The item names in bright yellow, the rest of the card's text in grey.
constexpr AnsiColor kItemName = {.bold = true, .fg = 6};

std::string Reset() { return AnsiColorCode({.reset = true}); }

// name, dots to column 25, the rule of its points in cyan between the item's three fields.
std::string ItemRow(std::string_view name, std::string_view rule) {
  return std::string("│ "_cp) + AnsiColorCode(kItemName) + std::string(name) + Reset() +
         std::string(23 - name.size(), '.') + std::string("│.."_cp) + AnsiColorCode({.fg = 3}) +
         std::string(rule) + AnsiColorCode({.fg = 7}) + std::string("..│....│.........│"_cp);
}

// A total's label, bright on red, ending where its field begins.
std::string TotalRow(int skip, std::string_view lead, std::string_view label) {
  return std::string("│"_cp) + AnsiRightCode(24) + std::string("│"_cp) + AnsiRightCode(skip) +
         AnsiColorCode({.bg = 4}) + std::string(lead) + AnsiColorCode({.bold = true}) + std::string(label) +
         Reset() + std::string("...│..............│"_cp);
}

void DrawCard(DoorKit& kit) {
  const std::array<std::string, 20> rows = {
      AnsiPageStartCode() + AnsiColorCode({.bg = 0}),
      AnsiColorCode({.reset = true, .bold = true}) + AnsiRightCode(20) + AnsiColorCode({.bg = 4}) + "   " +
          AnsiColorCode({.reset = true, .bold = true, .fg = 6, .bg = 4}) +
          "QUORVEL TARJETA DE PUNTUACION   " + AnsiColorCode({.bg = 0}),
      Rule(Reset() + std::string("┌"_cp), 24, 37, 4, 9, "┬"_cp, "┬"_cp, "┬"_cp, "┐"_cp),
      ItemRow("Puntuacíon básica"_cp, "(      100 por cada palabra     )"),
      ItemRow("Bonus de realización"_cp, "(      1000 por 25 palabras     )"),
      ItemRow("Bonus de tiempo", "(       5 por cada segundo      )"),
      ItemRow("Palabra de 5 letras", "(    25 X palabra de 5 letras   )"),
      ItemRow("Palabra de 6 letras", "(    50 X palabra de 6 letras   )"),
      ItemRow("Palabra de 7 letras", "(   100 X palabra de 7 letras   )"),
      ItemRow("Palabra de 8 letras", "(   150 X palabra de 8 letras   )"),
      Rule("├"_cp, 24, 37, 4, 9, "┼"_cp, "┼"_cp, "┴"_cp, "┤"_cp),
      TotalRow(21, "  ", "SUB TOTAL  "),
      ThreeFields("├"_cp, "┼"_cp, "┼"_cp, "┤"_cp),
      std::string("│ "_cp) + AnsiColorCode(kItemName) + "Bonus de complejidad" + Reset() +
          std::string("...│.....................................│..............│"_cp),
      ThreeFields("├"_cp, "┼"_cp, "┼"_cp, "┤"_cp),
      TotalRow(17, "   ", "SUS PUNTOS    "),
      ThreeFields("├"_cp, "┼"_cp, "┼"_cp, "┤"_cp),
      TotalRow(17, "  ", "TOTAL MENSUAL  "),
      ThreeFields("└"_cp, "┴"_cp, "┴"_cp, "┘"_cp),
      "",
  };
  ClearScreen(kit);
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    MoveCursor(kit, static_cast<int16_t>(i + 1), 1);
    SendText(kit, rows[i]);
  }
  SetColor(kit, 8, 0);
  MoveCursor(kit, 20, 1);
  SendText(kit, CenterText(kit, "Quorvel 2.2 - edición en español para BBS"_cp));
}

}  // namespace

ScoreCard ComputeScoreCard(const RoundState& round) {
  ScoreCard c;
  c.foundCount = round.foundCount;
  c.basicPoints = static_cast<int16_t>(100 * round.foundCount);
  if (round.foundCount == kWordSlots) {
    c.completionBonus = 1000;
    c.remainingSeconds = round.durationSeconds - round.elapsedSeconds;
    c.timeBonus = 5 * c.remainingSeconds;
  }
  for (const std::string& word : round.foundWords) {
    switch (word.size()) {
      case 5:
        ++c.count5;
        break;
      case 6:
        ++c.count6;
        break;
      case 7:
        ++c.count7;
        break;
      case 8:
        ++c.count8;
        break;
      default:
        break;
    }
  }
  c.points5 = static_cast<int16_t>(25 * c.count5);
  c.points6 = static_cast<int16_t>(50 * c.count6);
  c.points7 = static_cast<int16_t>(100 * c.count7);
  c.points8 = static_cast<int16_t>(150 * c.count8);
  c.subTotal =
      c.completionBonus + c.basicPoints + c.timeBonus + c.points5 + c.points6 + c.points7 + c.points8;
  const LevelTexts texts = TextsOf(round.puzzle.level);
  c.cardText = texts.card;
  c.multiplierText = texts.multiplier;
  c.total = Multiply(round.puzzle.level, c.subTotal);
  return c;
}

ScoreCard ShowScoreCard(DoorKit& kit, const RoundState& round) {
  const ScoreCard c = ComputeScoreCard(round);
  DrawCard(kit);
  Count(kit, 4, c.foundCount);
  Points(kit, 4, c.basicPoints);
  Points(kit, 5, c.completionBonus);
  Count(kit, 6, c.remainingSeconds);
  Points(kit, 6, c.timeBonus);
  Count(kit, 7, c.count5);
  Points(kit, 7, c.points5);
  Count(kit, 8, c.count6);
  Points(kit, 8, c.points6);
  Count(kit, 9, c.count7);
  Points(kit, 9, c.points7);
  Count(kit, 10, c.count8);
  Points(kit, 10, c.points8);
  Points(kit, 12, c.subTotal);
  RightAligned(kit, 14, 57, 3, c.cardText);
  RightAligned(kit, 14, kPointsEnd, 11, c.multiplierText);
  Points(kit, 16, c.total);
  FlushInput(kit);
  return c;
}

void ShowMonthlyTotal(DoorKit& kit, int32_t monthlyTotal) { Points(kit, 18, monthlyTotal); }

}  // namespace game
