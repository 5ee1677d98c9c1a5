// Waiting for a data file that another node (or the league utility) has open. Share modes are
// advisory locks (platform/files.h); a refused lock is worth waiting for, every other failure is
// not: it is handed back with its reason so that the program can say so and end, instead of
// retrying for ever on a file it will never be allowed to open.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/outcome.h"

// The ticks between two tries (about two seconds).
inline constexpr int kUnlockRetryTicks = 36;

// What a program does between two tries. The game's step keeps watching the caller's carrier,
// the time and the sysop's keys through the kit while it waits (so a caller who hangs up during
// a wait ends the session, by the kit's DoorExit thrown out of the step); the league utility's
// step only sleeps.
using WaitStep = std::function<void()>;

// A step that sleeps kUnlockRetryTicks ticks on clock and does nothing else.
WaitStep SleepingStep(platform::BiosClock& clock);

// Ok once path can be opened exclusively (it is opened and closed again at once), or at once when
// path does not exist; while another process holds it, step runs between tries. Fails when the
// file cannot be opened for any other reason.
platform::Status<> WaitUnlocked(std::string_view path, const WaitStep& step);

// WaitUnlocked and the open in one: tries OpenFile until it is not Busy, running step between
// tries, so that no other process can take the file between the wait and the open. A failure is
// Missing or Failed, never Busy.
platform::OpenResult OpenUnlocked(std::string_view path, platform::OpenMode mode, platform::Share share,
                                  platform::File& out, const WaitStep& step);
