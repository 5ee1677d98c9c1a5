#include "game/game_wait.h"

#include "doorkit/supervised_wait.h"

namespace game {

using namespace doorkit;

WaitStep KitWaitStep(DoorKit& kit) {
  return [&kit] { WaitBeforeRetry(kit); };
}

WaitStep FinishingWaitStep(DoorKit& kit) {
  return [&kit] { WaitBeforeRetryToFinish(kit); };
}

}  // namespace game
