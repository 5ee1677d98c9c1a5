// The signals of a door session. SIGPIPE is ignored (a caller gone is seen as a lost carrier, not
// as a killed process), and so is SIGXFSZ (a write past a file-size limit fails with EFBIG).
// SIGHUP, SIGTERM, SIGINT and SIGQUIT only ask the session to end: the kit treats the request as a
// lost carrier and leaves through its normal ending, which writes what must be written and puts the
// console back. SIGWINCH tells the console to redraw at its new size. Fatal signals are watched by
// the console itself (terminal_guard.h).
#pragma once

namespace platform {

// Installs the handlers; calling it again changes nothing.
void InstallSessionSignals();

// True once SIGHUP, SIGTERM, SIGINT or SIGQUIT has arrived.
bool TerminationRequested();

// How many times SIGWINCH has arrived; the console compares it with the count it last saw.
int WindowChangeCount();

// A descriptor that turns readable when any of these signals arrives (-1 before the handlers are
// installed): a wait that sleeps long watches it beside its input, so a signal that came just
// before the wait began still ends the wait at once. DrainSignalWake empties it again.
int SignalWakeDescriptor();
void DrainSignalWake();

}  // namespace platform
