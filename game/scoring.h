// A game's points and the score card that shows them. Every word earns 100, words of 5 to 8
// letters earn a length bonus on top, 25 words earn 1000 and 5 a second left; the sum is
// multiplied by the puzzle's difficulty and rounded down.
//
//   columns  2-25 item | 27-63 rule | 65-68 count | 70-78 points      (rows 12-18: 65-78 one field)
#pragma once

#include <cstdint>
#include <string_view>

#include "doorkit/kit_state.h"
#include "game/round_state.h"

namespace game {

struct ScoreCard {
  int16_t foundCount = 0;
  int16_t basicPoints = 0;
  int16_t completionBonus = 0;
  int32_t remainingSeconds = 0;  // only with 25 words; may be slightly negative after the last pause
  int32_t timeBonus = 0;
  int16_t count5 = 0, count6 = 0, count7 = 0, count8 = 0;
  int16_t points5 = 0, points6 = 0, points7 = 0, points8 = 0;
  int32_t subTotal = 0;
  std::string_view cardText;        // 25 characters
  std::string_view multiplierText;  // "X 1.50" ...
  int32_t total = 0;
};

// The points of the ended round.
ScoreCard ComputeScoreCard(const RoundState& round);
// Clears the screen, draws the card of the ended round with its values (row 18 waits for the
// monthly total), discards pending input; returns the card.
ScoreCard ShowScoreCard(doorkit::DoorKit& kit, const RoundState& round);
// The caller's month total on row 18 of the card.
void ShowMonthlyTotal(doorkit::DoorKit& kit, int32_t monthlyTotal);

}  // namespace game
