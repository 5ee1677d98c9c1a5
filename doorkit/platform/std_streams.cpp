#include "doorkit/platform/std_streams.h"

#include <unistd.h>

namespace platform {

bool StandardInputIsTerminal() { return ::isatty(0) == 1; }
bool StandardOutputIsTerminal() { return ::isatty(1) == 1; }

}  // namespace platform

#include <csignal>

namespace platform {

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
