// OUTBOUND: the node's month scores packed into its league score file and mailed up the tree.
//
// In one pass: a new month closes the game's month (under the game's data lock, as the game
// itself does, so that a game finishing meanwhile loses nothing); the node score file gets the
// month's players above 0; on days 1 and 2 of a month the node hall-of-fame file gets last
// month's winner; a hub adds what its downlinks sent (their hall-of-fame files on days 1 to 3,
// their newest score files when their game settings match, otherwise a log line); then either
// the files go to the hub (the hall-of-fame file on days 1 to 3) or, on the coordinator, the
// league is ranked (coordinator.h).
#pragma once

#include "common/wait_unlocked.h"
#include "league/run_context.h"

namespace league {

// How the utility waits for the game's data lock: it tries again every kDataLockRetryTicks, more
// often than a node waits for a file, because a game holds the lock only for the moment of its
// score update and a batch run should take it between two games; after kDataLockTries it gives up
// with "Path/File access error" (about ten minutes: only a hung program holds it that long).
inline constexpr int kDataLockRetryTicks = 2;
inline constexpr int kDataLockTries = 5460;

// The wait between two tries at the game's data lock: sleeps, and fails the run once the tries
// are used up.
WaitStep DataLockWait(RunContext& run);

// Runs after the start-up; returns at its end, so that BOTH goes on with RunInbound.
void RunOutbound(RunContext& run);

}  // namespace league
