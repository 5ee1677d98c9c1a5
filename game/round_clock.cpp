#include "game/round_clock.h"

#include <cmath>

namespace game {

int32_t RoundSecondsOf(const platform::LocalDateTime& t) {
  int32_t s = t.hour * 3600 + t.minute * 60 + t.second;
  if (t.millisecond > 500 || (t.millisecond == 500 && s % 2 == 1)) ++s;
  return s;
}

int32_t RoundTimeOfDay(doorkit::DoorKit& kit) { return RoundSecondsOf(kit.bios->Now()); }

int32_t PlayingTime(int32_t startTime, int32_t now) {
  return now >= startTime ? now - startTime : now + (kSecondsPerDay - startTime);
}

int32_t TimeOfDayAfter(int32_t timeOfDay, int32_t seconds) { return (timeOfDay + seconds) % kSecondsPerDay; }

int16_t GaugeColumnAt(int32_t elapsedSeconds, int32_t minutesPerGame) {
  const double steps = static_cast<double>(elapsedSeconds) / static_cast<double>(minutesPerGame);
  return static_cast<int16_t>(kGaugeRight - static_cast<int16_t>(std::nearbyint(steps)));
}

void BeginClockStop(doorkit::DoorKit& kit, RoundState& round) { round.stopTime = RoundTimeOfDay(kit); }

void EndClockStop(doorkit::DoorKit& kit, RoundState& round) {
  round.startTime += PlayingTime(round.stopTime, RoundTimeOfDay(kit));
  if (round.startTime >= kSecondsPerDay) round.startTime -= kSecondsPerDay;
}

}  // namespace game
