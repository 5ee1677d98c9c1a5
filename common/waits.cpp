#include "common/waits.h"

#include <algorithm>
#include <cstdint>

namespace {

using platform::kMsPerDay;
using platform::MsOfDay;

// Milliseconds from t to the moment the tick count next changes (at least 1).
int MsToNextTick(const platform::LocalDateTime& t) {
  const int64_t now = MsOfDay(t);
  const int64_t tick = now * platform::kTicksPerDay / kMsPerDay;
  const int64_t next = ((tick + 1) * kMsPerDay + platform::kTicksPerDay - 1) / platform::kTicksPerDay;
  return next > now ? static_cast<int>(next - now) : 1;
}

// Milliseconds from t to the first moment the tick count is tick (at least 1); a tick past the
// day's last is reached at midnight.
int MsToTick(const platform::LocalDateTime& t, int64_t tick) {
  const int64_t now = MsOfDay(t);
  const int64_t at = tick >= platform::kTicksPerDay
                         ? kMsPerDay
                         : (tick * kMsPerDay + platform::kTicksPerDay - 1) / platform::kTicksPerDay;
  return at > now ? static_cast<int>(at - now) : 1;
}

}  // namespace

void WaitTicks(platform::BiosClock& clock, int n) {
  int64_t left = n < 0 ? -static_cast<int64_t>(n) : n;
  if (left == 0) return;
  platform::LocalDateTime now = clock.Now();
  int32_t last = platform::TicksOf(now);
  while (left > 0) {
    // One sleep to the tick that ends the wait, unless midnight comes first.
    clock.Sleep(last + left < platform::kTicksPerDay ? MsToTick(now, last + left) : MsToNextTick(now));
    now = clock.Now();
    const int32_t ticks = platform::TicksOf(now);
    if (ticks == last) continue;
    // Counted forward the changes are the ticks passed; midnight or a clock put back is one.
    left -= ticks > last ? std::min<int64_t>(ticks - last, left) : 1;
    last = ticks;
  }
}
