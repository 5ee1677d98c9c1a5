#include "common/waits.h"

#include <cstdint>

namespace {

constexpr int64_t kMsPerDay = 86'400'000;

int64_t MsOfDay(const platform::LocalDateTime& t) {
  return t.hour * int64_t{3'600'000} + t.minute * int64_t{60'000} + t.second * int64_t{1000} + t.millisecond;
}

// Milliseconds from t to the moment the tick count next changes (at least 1).
int MsToNextTick(const platform::LocalDateTime& t) {
  const int64_t now = MsOfDay(t);
  const int64_t tick = now * platform::kTicksPerDay / kMsPerDay;
  const int64_t next = ((tick + 1) * kMsPerDay + platform::kTicksPerDay - 1) / platform::kTicksPerDay;
  return next > now ? static_cast<int>(next - now) : 1;
}

}  // namespace

void WaitTicks(platform::BiosClock& clock, int n) {
  int64_t left = n < 0 ? -static_cast<int64_t>(n) : n;
  if (left == 0) return;
  platform::LocalDateTime now = clock.Now();
  int32_t last = platform::TicksOf(now);
  while (left > 0) {
    clock.Sleep(MsToNextTick(now));
    now = clock.Now();
    const int32_t ticks = platform::TicksOf(now);
    if (ticks != last) {
      last = ticks;
      --left;
    }
  }
}
