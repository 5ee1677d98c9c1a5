// The terminals this process has put into raw mode, kept where a fatal signal's handler and the
// exit handlers can reach them, so that the sysop's terminal is given back as it was found however
// the process ends: normal ending, exit(), or SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT. Putting a
// terminal back uses only async-signal-safe calls (tcsetattr, write).
//
// This is process-wide state by nature: the handlers of a crashing process can reach nothing else.
#pragma once

#include <termios.h>

namespace platform {

// Puts a terminal back: SGR 0 and the normal screen when it shows the alternate one, then the
// modes saved. Async-signal-safe.
void TerminalPutBack(int modeFd, int screenFd, const termios& saved, bool alternateScreen);

// Remembers the terminal (its modes are set on modeFd, its screen written on screenFd) and the
// modes it had (saved), to be put back at any end; the first call installs
// the fatal-signal and exit handlers. Returns the guard's slot, or -1 when every slot is taken
// (the terminal is then only put back by an orderly Restore).
int TerminalGuardArm(int modeFd, int screenFd, const termios& saved);

// Notes whether the terminal shows the alternate screen, which putting it back leaves.
void TerminalGuardSetAlternateScreen(int slot, bool on);

// Puts the terminal back (modes as saved; default colours and the normal screen if it was on the
// alternate one) and keeps watching it, for a shell that runs in between.
void TerminalGuardPutBack(int slot);

// Puts the terminal back and stops watching it. False when the slot was no longer watched (an
// exit handler already put it back).
bool TerminalGuardRelease(int slot);

}  // namespace platform
