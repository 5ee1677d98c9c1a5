// Waiting for something another node holds without leaving the call unattended: the file a
// screen shows, the game's data files.
#pragma once

#include "doorkit/kit_state.h"

namespace doorkit {

// Waits ticks BIOS ticks with the call supervised: asleep until the last tick, woken by whatever
// comes meanwhile, the sysop's keys acted on and the clock kept, so that a caller who hangs up, a
// time limit reached, F1 or F2 end the session from inside the wait (the kit's DoorExit leaves
// through it); the keys are checked once more at the end. Nothing is shown.
void SupervisedWait(DoorKit& kit, int ticks);

// The wait between two tries at a file that another program holds: a supervised wait as above of
// a short time of random length (kRetryMinMs to kRetryMaxMs: the other program's hold is short,
// and nodes that found the file busy together must not all try again together).
inline constexpr int kRetryMinMs = 5;
inline constexpr int kRetryMaxMs = 30;
void WaitBeforeRetry(DoorKit& kit);

}  // namespace doorkit
