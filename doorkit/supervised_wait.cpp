#include "doorkit/supervised_wait.h"

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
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

// The next random length of a wait between two tries.
int RetryMs(DoorKit& kit) {
  kit.retryRandom = kit.retryRandom * 1664525u + 1013904223u;
  return kRetryMinMs + static_cast<int>((kit.retryRandom >> 16) % (kRetryMaxMs - kRetryMinMs + 1));
}

}  // namespace

void WaitBeforeRetry(DoorKit& kit) {
  const int ms = RetryMs(kit);
  const WaitStopwatch watch(kit);
  Supervise(kit, [&] { return static_cast<int>(std::max<int64_t>(ms - watch.Passed(kit), 0)); });
}

void WaitBeforeRetryToFinish(DoorKit& kit) {
  // A plain sleep: keys and a hang-up that come meanwhile would wake the kit's wait at once, and
  // the wait between two tries is short.
  FlushOutput(kit);
  kit.bios->Sleep(RetryMs(kit));
}

}  // namespace doorkit
