#include <memory>
#include <string>
#include <vector>

#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/std_streams.h"
#include "league/commands.h"
#include "league/local_screen.h"

int main(int argc, char** argv) {
  platform::IgnoreBrokenPipe();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::unique_ptr<platform::BiosClock> clock = platform::MakeSystemClock();
  league::LocalScreen screen = league::StandardScreen(*clock);
  return league::RunLeague(league::CommandLineOf(args), platform::ProgramDir(), *clock, screen);
}
