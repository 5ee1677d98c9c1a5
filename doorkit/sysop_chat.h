// The kit's chat between the sysop and the caller (Alt+C unless chatBlocked): both type into one
// stream, the clock stands still and the time it takes is free of charge.
#pragma once

#include "doorkit/kit_state.h"

namespace doorkit {

// Runs until the sysop presses ESC (an ESC from the caller is ignored). The call's supervision
// goes on meanwhile: a lost carrier or a sysop key that ends the door ends it from here.
void SysopChat(DoorKit& kit);

}  // namespace doorkit
