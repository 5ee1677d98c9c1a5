// The sysop's shell: an interactive command interpreter on the console's terminal, in the
// terminal's normal mode, while the door waits for it. The caller's connection stays open and the
// call clock runs on; nothing of the door is read or drawn until the shell ends.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/platform/console.h"
#include "doorkit/platform/outcome.h"

namespace platform {

// $SHELL when it is set and not empty, else /bin/sh.
std::string ShellProgram();

// The shell's exit status (128 + the signal that ended it; 127 when the program could not be
// started, which the sysop is told on the terminal); a failure when it did not run: no terminal
// behind the console, or no process could be made.
using ShellRun = Result<int>;

// Suspends the console, clears the terminal's screen, writes notice there (code page 437, shown
// as UTF-8) and puts the cursor at promptRow; then runs program with no arguments on the
// terminal, as the terminal's foreground job where the terminal allows job control, its standard
// input, output and error on the terminal and no other descriptor of the door. Interrupt, quit
// and suspend typed at the shell never reach the door. When the door is asked to end meanwhile
// (TerminationRequested), the shell is sent a hang-up. Afterwards the console is resumed and
// redrawn whole. A headless console runs nothing.
ShellRun RunConsoleShell(Console& console, const std::string& program, std::string_view notice,
                         int promptRow);

}  // namespace platform
