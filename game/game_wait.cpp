#include "game/game_wait.h"

#include "doorkit/supervised_wait.h"

namespace game {

using namespace doorkit;

WaitStep KitWaitStep(DoorKit& kit) {
  return [&kit] { SupervisedWait(kit, kUnlockRetryTicks); };
}

}  // namespace game
