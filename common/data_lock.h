// The one lock over a sequence of steps on the game's data files (the month's roll-over, a score
// update after a game, the league utility's roll-over). Each step already replaces its file whole
// through a temporary file and a rename; the lock keeps two programs' sequences from
// interleaving, which the files' own locks cannot do: a rename puts a new file under the name, and
// a lock on the old file no longer guards it.
//
// The lock is an flock on qqorv.lck in the game directory, a file of no content that is created
// when missing and never deleted (a lock file deleted while another program waits on it would let
// two programs hold "the" lock at once). Order: qqorv.lck first, then a data file; a program
// holding a data file's own lock never waits for qqorv.lck, so the two cannot deadlock.
#pragma once

#include <string>

#include "common/game_files.h"
#include "common/wait_unlocked.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/outcome.h"

namespace common {

struct DataLock {
  platform::File held;
  bool IsHeld() const { return held.IsOpen(); }
};

// Takes the lock, waiting with step while another program holds it; fails when the lock file
// cannot be made. A holder that goes on to change the game's data first starts from a
// whole state: it removes the temporary files that dead processes left in the game directory
// (platform::SweepDeadTemporaries) and finishes a roll-over that a crash left half done
// (FinishPendingRollOver).
platform::Status<> LockGameData(const GameFiles& files, const WaitStep& step, DataLock& lock);

// Releases the lock (also done by DataLock's destruction, an exception included).
void UnlockGameData(DataLock& lock);

}  // namespace common
