// How the game gives up on its files: a file that no wait can make usable ends the session with a
// message instead of holding the node.
#pragma once

#include <string_view>

#include "doorkit/kit_state.h"

namespace game {

// Clears the screen and shows, on the caller's screen and the local one, that the game cannot use
// its files and why (reason names the file; the caller is shown its name alone, the sysop's log
// gets its full path); then waits for a key and ends the session (ExitDoor).
[[noreturn]] void EndOnFileFailure(doorkit::DoorKit& kit, std::string_view reason);

}  // namespace game
