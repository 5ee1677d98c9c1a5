// The utility's entry: the command word, the start-up that every processing command shares, the
// help screen, REMOVE, and the failure handler around all of it.
//
// Commands: SETUP and SETUPHUB (the dialogs), OUTBOUND, INBOUND, BOTH (outbound, then inbound),
// REMOVE; nothing or one character shows the help screen at once, any other word after the
// start-up. Every run ends with exit status 0, after a failure too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "doorkit/platform/bios_clock.h"
#include "league/local_screen.h"
#include "league/run_context.h"

namespace league {

// The command line as one text (its words joined by blanks).
std::string CommandLineOf(const std::vector<std::string>& args);
// Leading blanks removed, a-z upper-cased, trailing blanks removed.
std::string CommandOf(std::string_view commandLine);

// One whole run in programDir (ending in "/"); returns the exit status, always 0. atPoint: the
// run's points (run_context.h), for tests.
int RunLeague(std::string_view commandLine, std::string_view programDir, platform::BiosClock& clock,
              LocalScreen& screen, const PointHook& atPoint = {});

void ShowHelp(LocalScreen& screen);

// The next run sequence number after stored: 1 after 99 (and after anything outside 1-98).
int NextSequence(int stored);

}  // namespace league
