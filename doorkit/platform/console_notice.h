// A line for the sysop's eyes before the kit runs (the drop-file error): written on the console
// device, never on the caller's connection.
#pragma once

#include <string_view>

namespace platform {

// Clears the sysop's terminal and writes text (code page 437) there as UTF-8: on the device named
// by DOORKIT_CONSOLE, or on standard output when standard input and output are a terminal.
// Without a console nothing is written.
void ShowConsoleNotice(std::string_view text);

}  // namespace platform
