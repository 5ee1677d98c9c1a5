#include "doorkit/supervised_wait.h"

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/sysop_keys.h"

namespace doorkit {

void SupervisedWait(DoorKit& kit, int ticks) {
  for (int tick = 0; tick < ticks; ++tick) {
    CheckSysopKeys(kit);
    UpdateClock(kit, 0);
    PauseTicks(kit, 1);
  }
  CheckSysopKeys(kit);
}

}  // namespace doorkit
