// How the game waits for its files and how it gives up on one: while it waits for a file that
// another node holds, the call is still supervised (carrier, time, the sysop's keys), and a file
// that no wait can make usable ends the session with a message instead of holding the node.
#pragma once

#include <string_view>

#include "common/wait_unlocked.h"
#include "doorkit/kit_state.h"

namespace game {

// The step between two tries of WaitUnlocked: 36 ticks, one at a time, each with the kit's checks.
// A caller who hangs up, a time limit reached, F1 or F2 end the session from inside the wait (the
// kit's DoorExit leaves through the step). Nothing is shown. The step refers to kit, which must
// outlive it.
WaitStep KitWaitStep(doorkit::DoorKit& kit);

// Clears the screen and shows, on the caller's screen and the local one, that the game cannot use
// its files and why (reason names the file); then waits for a key and ends the session (ExitDoor).
[[noreturn]] void EndOnFileFailure(doorkit::DoorKit& kit, std::string_view reason);

}  // namespace game
