// How the game waits for its files: while it waits for a file that another node holds, the call is
// still supervised (carrier, time, the sysop's keys).
#pragma once

#include "common/wait_unlocked.h"
#include "doorkit/kit_state.h"

namespace game {

// The step between two tries of WaitUnlocked: the kit's WaitBeforeRetry, a few milliseconds of
// random length, supervised (the other node's hold is short; a two-second step would make every
// waiter queue on the same tick). The step refers to kit, which must outlive it.
WaitStep KitWaitStep(doorkit::DoorKit& kit);
// The step of a wait that the line does not end: the game's own score update once the game is
// over is recorded whatever the caller does meanwhile (the kit's WaitBeforeRetryToFinish).
WaitStep FinishingWaitStep(doorkit::DoorKit& kit);

}  // namespace game
