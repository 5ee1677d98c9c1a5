// The month's top ten as the score file goes by, line by line: the ranking that the bulletins are
// made of, fed by a rewrite of the score file (RewriteOptions::ranker) or by a scan of it.
//
// A place goes to the highest monthScore above 0 among the names not yet placed; on equal scores
// the line nearer the start of the file wins, and every further line of a placed name is passed
// over. Headers count as lines (with 0 they never win); damaged lines do not.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace common {

struct ScoreView;

// It keeps the headers and the ten best names seen so far, nothing more, so its memory does not
// grow with the players. A name that drops out of the ten can only come back with a line that
// beats the tenth, so nothing it had before is needed again.
struct TopTenRanker {
  struct Place {
    std::string name;
    int32_t score = 0;
    int line = 0;  // the first line of that name with that score
  };
  std::array<std::optional<std::string>, 2> holder;  // the headers' holders and totals, when readable
  std::array<int32_t, 2> headerBest{};
  std::vector<Place> places;  // best first, at most ten
};

// One line of the score file (number from 1; record null for a damaged line).
void RankScoreLine(TopTenRanker& ranker, int number, const ScoreView* record);
// The highest month score that a player line (after the headers) can hold and still change
// nothing of the ranking: 0 while places are free, else the tenth's score (a later line that only
// ties it loses on its place in the file).
int32_t RankFloor(const TopTenRanker& ranker);

}  // namespace common
