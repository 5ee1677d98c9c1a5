// Waiting for something another node holds without leaving the call unattended: the file a
// screen shows, the game's data files.
#pragma once

#include "doorkit/kit_state.h"

namespace doorkit {

// The wait between two tries at a file that another program holds: a short time of random length
// (kRetryMinMs to kRetryMaxMs: the other program's hold is short, and nodes that found the file
// busy together must not all try again together), with the call supervised: asleep, woken by
// whatever comes meanwhile, the sysop's keys acted on and the clock kept, so that a caller who
// hangs up, a time limit reached, F1 or F2 end the session from inside the wait (the kit's
// DoorExit leaves through it). Nothing is shown.
inline constexpr int kRetryMinMs = 5;
inline constexpr int kRetryMaxMs = 30;
void WaitBeforeRetry(DoorKit& kit);
// The same wait for a step that must be finished whatever the line does meanwhile (the game's own
// score update, once the game is over): a sleep, the output flushed first; keys and a caller who
// hangs up meanwhile are seen by the first look after the step.
void WaitBeforeRetryToFinish(DoorKit& kit);

}  // namespace doorkit
