// The points of a game and the card that shows them, drawn on a kit's local screen.
#include "game/scoring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/platform/cp437.h"
#include "kit_fixture.h"

namespace {

using game::Complexity;

// A round that ended with these words (upper-cased, in slot order).
game::RoundState Ended(const std::vector<std::string>& words, Complexity level, int32_t elapsed = 100,
                       int32_t duration = 180) {
  game::RoundState r;
  for (std::size_t i = 0; i < words.size(); ++i) r.foundWords[i] = words[i];
  r.foundCount = static_cast<int16_t>(words.size());
  r.puzzle.level = level;
  r.elapsedSeconds = elapsed;
  r.durationSeconds = duration;
  return r;
}

// n words of the given length ("AAAAA" ... distinct enough for the card, which only counts).
std::vector<std::string> Words(int n, std::size_t length) {
  return std::vector<std::string>(n, std::string(length, 'A'));
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ScoreCard, Arithmetic) {
  struct Case {
    const char* label;
    game::RoundState round;
    int32_t basic, completion, remaining, timeBonus, c5, c8, subTotal, total;
  };
  const Case cases[] = {
      {"no words", Ended({}, Complexity::Hard), 0, 0, 0, 0, 0, 0, 0, 0},
      {"ten words, three of five and one of eight, Normal",
       Ended(Words(3, 5) + Words(1, 8) + Words(6, 3), Complexity::Normal), 1000, 0, 0, 0, 3, 1, 1225, 1531},
      {"no time bonus short of 25 words", Ended(Words(24, 2), Complexity::Easy, 10, 180), 2400, 0, 0, 0, 0, 0,
       2400, 2400},
      {"25 words with 100 seconds left, Moderate", Ended(Words(25, 2), Complexity::Moderate, 80, 180), 2500,
       1000, 100, 500, 0, 0, 4000, 5400},
      {"the last pause ran over: a negative time bonus", Ended(Words(25, 4), Complexity::Hard, 182, 180),
       2500, 1000, -2, -10, 0, 0, 3490, 5235},
  };
  for (const Case& c : cases) {
    const game::ScoreCard card = game::ComputeScoreCard(c.round);
    EXPECT_EQ(card.basicPoints, c.basic) << c.label;
    EXPECT_EQ(card.completionBonus, c.completion) << c.label;
    EXPECT_EQ(card.remainingSeconds, c.remaining) << c.label;
    EXPECT_EQ(card.timeBonus, c.timeBonus) << c.label;
    EXPECT_EQ(card.count5, c.c5) << c.label;
    EXPECT_EQ(card.count8, c.c8) << c.label;
    EXPECT_EQ(card.subTotal, c.subTotal) << c.label;
    EXPECT_EQ(card.total, c.total) << c.label;
  }
}

TEST(ScoreCard, MultipliersRoundDownExactly) {
  struct Case {
    Complexity level;
    int words5;  // each 5-letter word is worth 125
    int32_t subTotal, total;
    std::string_view cardText, multiplierText;
  };
  const Case cases[] = {
      {Complexity::Hard, 8, 1000, 1500, "Difícil.   SubTotal X 1.5"_cp, "X 1.50"},
      {Complexity::Moderate, 8, 1000, 1350, "Moderado. SubTotal X 1.35", "X 1.35"},
      {Complexity::Normal, 1, 125, 156, " Normal. SubTotal X 1.25 ", "X 1.25"},
      {Complexity::Easy, 1, 125, 125, "  Fácil. No Multiplier   "_cp, "X 1.00"},
  };
  for (const Case& c : cases) {
    const game::ScoreCard card = game::ComputeScoreCard(Ended(Words(c.words5, 5), c.level));
    EXPECT_EQ(card.subTotal, c.subTotal);
    EXPECT_EQ(card.total, c.total) << c.cardText;
    EXPECT_EQ(card.cardText, c.cardText);
    EXPECT_EQ(card.cardText.size(), 25u);
    EXPECT_EQ(card.multiplierText, c.multiplierText);
  }
  // Every reachable subtotal is a multiple of 5, so the rounding shows on a 25-word game: 3505
  // × 1.35 is 4731.75.
  const game::ScoreCard odd = game::ComputeScoreCard(Ended(Words(25, 2), Complexity::Moderate, 179, 180));
  EXPECT_EQ(odd.subTotal, 3505);
  EXPECT_EQ(odd.total, 4731);
}

// The card as the caller and the sysop see it: each value right-aligned in its field, in its
// colour, zeros shown, the level's texts in their places.
TEST(ScoreCard, DrawnValuesSitInTheirFields) {
  kittest::KitFixture f;
  f.Start();
  const game::RoundState round = Ended(Words(3, 5) + Words(1, 8) + Words(6, 3), Complexity::Normal);
  f.conn->Type("x");
  game::ShowScoreCard(f.kit, round);
  game::ShowMonthlyTotal(f.kit, 12345);
  EXPECT_TRUE(f.conn->incoming.empty()) << "the card discards keys typed ahead";

  struct Field {
    int row, end;
    std::string text;
    uint8_t attr;
  };
  const Field fields[] = {
      {4, 68, " 10", 0x0E},     {4, 78, " 1000", 0x0F},
      {5, 78, " 0", 0x0F},      {6, 68, " 0", 0x0E},
      {6, 78, " 0", 0x0F},      {7, 68, " 3", 0x0E},
      {7, 78, " 75", 0x0F},     {8, 68, " 0", 0x0E},
      {8, 78, " 0", 0x0F},      {9, 78, " 0", 0x0F},
      {10, 68, " 1", 0x0E},     {10, 78, " 150", 0x0F},
      {12, 78, " 1225", 0x0F},  {14, 57, " Normal. SubTotal X 1.25 ", 0x03},
      {14, 78, "X 1.25", 0x0B}, {16, 78, " 1531", 0x0F},
      {18, 78, " 12345", 0x0F},
  };
  for (const Field& field : fields) {
    const int start = field.end + 1 - static_cast<int>(field.text.size());
    EXPECT_EQ(f.Row(field.row).substr(static_cast<std::size_t>(start - 1), field.text.size()), field.text)
        << "row " << field.row << "\n"
        << f.Row(field.row);
    EXPECT_EQ(f.kit.video.At(field.row, field.end).attr, field.attr) << "row " << field.row;
    // The filler just left of a value stays: the value overwrote only its own width.
    EXPECT_NE(f.Row(field.row)[static_cast<std::size_t>(start - 2)], ' ') << "row " << field.row;
  }
  EXPECT_NE(f.Row(2).find("QUORVEL TARJETA DE PUNTUACION"), std::string::npos);
  EXPECT_EQ(f.Row(4).substr(0, 24), std::string("│ Puntuacíon básica....."_cp));
  EXPECT_EQ(f.Row(19)[0], static_cast<char>(0xC0));   // └
  EXPECT_EQ(f.Row(19)[78], static_cast<char>(0xD9));  // ┘
}

TEST(ScoreCard, NegativeValuesCarryTheirSign) {
  kittest::KitFixture f;
  f.Start();
  game::ShowScoreCard(f.kit, Ended(Words(25, 4), Complexity::Hard, 182, 180));
  EXPECT_EQ(f.Row(6).substr(64, 4), "..-2");
  EXPECT_EQ(f.Row(6).substr(75, 3), "-10");
}

}  // namespace
