#include "doorkit/supervised_wait.h"

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/sysop_keys.h"

namespace doorkit {

namespace {

// Supervised until msLeft() says the wait is over; input that wakes it is taken into the buffers
// by the checks, so it cannot wake it again.
template <class MsLeft>
void Supervise(DoorKit& kit, MsLeft msLeft) {
  CheckSysopKeys(kit);
  UpdateClock(kit, 0);
  for (int ms = msLeft(); ms > 0; ms = msLeft()) {
    WaitForActivity(kit, ms);
    CheckSysopKeys(kit);
    UpdateClock(kit, 0);
  }
}

}  // namespace

void WaitBeforeRetry(DoorKit& kit) {
  kit.retryRandom = kit.retryRandom * 1664525u + 1013904223u;
  const int ms = kRetryMinMs + static_cast<int>((kit.retryRandom >> 16) % (kRetryMaxMs - kRetryMinMs + 1));
  const WaitStopwatch watch(kit);
  Supervise(kit, [&] { return static_cast<int>(std::max<int64_t>(ms - watch.Passed(kit), 0)); });
}

}  // namespace doorkit
