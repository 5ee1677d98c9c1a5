// The program's standard input and output as a console program sees them: a terminal where a
// sysop sits, or a pipe or file of an event schedule.
#pragma once

namespace platform {

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();

}  // namespace platform

namespace platform {

// A reader that goes away (a closed pipe) no longer ends the program by a signal: its writes
// just fail, and the program goes on to its normal end.
void IgnoreBrokenPipe();

}  // namespace platform
