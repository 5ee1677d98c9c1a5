// The round's clock: time is the time of day in whole seconds. The playing time is now - startTime
// (across midnight, now + 86400 - startTime); every clock stop moves startTime on by its own
// length, so that the word checks and the sysop's chat cost the caller nothing. The gauge loses one
// column a step, a step being minutes-per-game seconds.
#pragma once

#include <cstdint>

#include "doorkit/kit_state.h"
#include "doorkit/platform/bios_clock.h"
#include "game/round_state.h"

namespace game {

inline constexpr int32_t kSecondsPerDay = 86400;
inline constexpr int16_t kGaugeRight = 72;  // the gauge's last column, where it starts to shrink

// The time of day of t in seconds, rounded to the nearest whole second (ties to even): 0 to 86400.
int32_t RoundSecondsOf(const platform::LocalDateTime& t);
// The same for the kit's clock now.
int32_t RoundTimeOfDay(doorkit::DoorKit& kit);
// Seconds from startTime to now, times of day, across midnight.
int32_t PlayingTime(int32_t startTime, int32_t now);
// The time of day seconds after timeOfDay.
int32_t TimeOfDayAfter(int32_t timeOfDay, int32_t seconds);
// The column the gauge's left end stands at after elapsed seconds of a game of minutes per game.
int16_t GaugeColumnAt(int32_t elapsedSeconds, int32_t minutesPerGame);

// A clock stop: what happens between the two calls is not playing time. A stop that spans
// midnight counts its true length.
void BeginClockStop(doorkit::DoorKit& kit, RoundState& round);
void EndClockStop(doorkit::DoorKit& kit, RoundState& round);

}  // namespace game
