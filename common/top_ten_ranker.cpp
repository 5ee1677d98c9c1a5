#include "common/top_ten_ranker.h"

#include <algorithm>

#include "common/score_file.h"

namespace common {

namespace {

// Ties go to the line nearer the start of the file.
bool Before(int32_t score, int line, const TopTenRanker::Place& p) {
  return score != p.score ? score > p.score : line < p.line;
}

}  // namespace

void RankScoreLine(TopTenRanker& r, int number, const ScoreView* record) {
  if (record == nullptr) return;
  if (number <= 2) {
    r.holder[static_cast<std::size_t>(number - 1)] = std::string(record->lastDate);
    r.headerBest[static_cast<std::size_t>(number - 1)] = record->todayTurns;
  }
  // Only a positive score can take a place; a name's place is decided by its best line.
  const int32_t score = record->monthScore;
  if (score < 1) return;
  auto& places = r.places;
  // A line that does not beat the tenth changes nothing: were its name placed, its place is at
  // least the tenth's already.
  if (places.size() == 10 && !Before(score, number, places.back())) return;
  auto it = std::find_if(places.begin(), places.end(),
                         [&](const TopTenRanker::Place& p) { return p.name == record->name; });
  if (it != places.end()) {
    if (score <= it->score) return;
    places.erase(it);
  }
  const auto at = std::find_if(places.begin(), places.end(),
                               [&](const TopTenRanker::Place& p) { return Before(score, number, p); });
  places.insert(at, TopTenRanker::Place{std::string(record->name), score, number});
  if (places.size() > 10) places.pop_back();
}

int32_t RankFloor(const TopTenRanker& r) { return r.places.size() < 10 ? 0 : r.places.back().score; }

}  // namespace common
