// The sysop's Alt keys and the carrier watch, looked at by every wait of the kit.
#pragma once

#include "doorkit/kit_state.h"

namespace doorkit {

// A look at every source, then the trapped function keys, one carrier check and the Alt keys at the
// head of the keyboard buffer; returns unless the call ends.
void CheckSysopKeys(DoorKit& kit);
// The same without the look: on what the last look or wait left in the buffers (the step right
// after a wait, which has just read every source that was ready).
void HandleSysopKeys(DoorKit& kit);
// The lost-carrier ending: status message, a short wait, ExitDoor. Never returns.
[[noreturn]] void CarrierLost(DoorKit& kit);
// kit.beforeCallEnds, once, unless the session is already being wound up.
void RunCallEndHook(DoorKit& kit, CallEnd end);

}  // namespace doorkit
