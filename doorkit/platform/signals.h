// The signals of a door session. SIGPIPE is ignored (a caller gone is seen as a lost carrier, not
// as a killed process), and so is SIGXFSZ (a write past a file-size limit fails with EFBIG).
// SIGHUP, SIGTERM, SIGINT and SIGQUIT only ask the session to end: the kit treats the request as a
// lost carrier and leaves through its normal ending, which writes what must be written and puts the
// console back. SIGWINCH tells the console to redraw at its new size. Fatal signals are watched by
// the console itself (terminal_guard.h).
#pragma once

namespace platform {

// Ignores SIGPIPE and SIGXFSZ and blocks the session's signals, to be read from SignalDescriptor();
// calling it again changes nothing.
void InstallSessionSignals();

// True once SIGHUP, SIGTERM, SIGINT or SIGQUIT has been taken.
bool TerminationRequested();

// How many times SIGWINCH has been taken; the console compares it with the count it last saw.
int WindowChangeCount();

// The descriptor that turns readable when one of the session's signals has come (-1 before they
// are installed), and what a wait does when it is: takes them.
int SignalDescriptor();
void TakeSignals();

}  // namespace platform
