// Waiting for something another node holds without leaving the call unattended: the file a
// screen shows, the game's data files.
#pragma once

#include "doorkit/kit_state.h"

namespace doorkit {

// Waits ticks BIOS ticks one at a time, the call supervised at each: the sysop's keys acted on and
// the clock kept, so that a caller who hangs up, a time limit reached, F1 or F2 end the session from
// inside the wait (the kit's DoorExit leaves through it); the keys are checked once more at the
// end. Nothing is shown.
void SupervisedWait(DoorKit& kit, int ticks);

}  // namespace doorkit
