// The month's roll-over over the data files, without a screen: the game's start-up and the league
// utility both run it, under the same data lock, so whichever program first starts in a new month
// closes the month once.
//
// qqorv.lst holds one line, the date of the last start: "MM-DD-YYYY" CR LF.
// lasthigh.net holds one line, laid out as header line 1 of the score file: the closed month's
// best total and its holder, for the league utility.
//
// Closing a month: the all-time best starts as the larger of the two headers' totals (line 2 on a
// tie); then every readable line in file order, headers included, takes the month's best (from 0,
// no name) when its month score is strictly greater, and the all-time best likewise. The new score
// file holds only the two headers with these values.
//
// A close is made crash-proof by a journal: its outcome is written to qqorv.jnl (through a
// temporary file and a rename) before the first data file is replaced, and qqorv.jnl is deleted
// after the last. Whoever takes the data lock next and finds a journal finishes the close from it
// (unless qqorv.lst already holds its date), so a crash anywhere leaves the month closed once:
// never twice (which would lose last month's winner), never half.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/game_files.h"
#include "common/wait_unlocked.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/outcome.h"

namespace common {

enum class RollOverFor {
  Game,    // no date file: it is created; lasthigh.net only with IBBS.CFG; qqorv.lst always renewed
  League,  // no date file: nothing; lasthigh.net always; qqorv.lst renewed only by a close
};

enum class MonthOutcome {
  FirstStart,  // no usable date file (missing, or no month in its first two characters)
  SameMonth,   // the stored date has today's month number (whatever its year)
  NewMonth,    // another month: closed when there was a score file
};

struct MonthClose {
  int32_t monthBest = 0;
  std::string monthName;
  int32_t allBest = 0;
  std::string allName;
};

struct MonthCheck {
  MonthOutcome outcome = MonthOutcome::FirstStart;
  bool scoreFileReset = false;  // a new score file with only the headers was written
  bool lastHighWritten = false;
  MonthClose closed;  // when scoreFileReset
  // When scoreFileReset: the closed month's score file, still open, so that its blocks are freed
  // when the caller lets go of it (the last copy of this), not while anyone waits for the lock.
  std::shared_ptr<platform::File> oldScores;
};

// Fails when a file no wait can make usable is in the way.
using MonthCheckResult = platform::Result<MonthCheck>;

// Compares the stored date with today (MM-DD-YYYY) and closes the month when it differs, all under
// the data lock (for the game, a date file that already holds today exactly, as the game writes
// it, is the end of it: no lock is taken and nothing is rewritten); onNewMonth (may be empty) runs under the
// lock when the month differs, before anything is written, where the game shows its message. Waits with step
// for busy files; the step or onNewMonth may throw (the game's DoorExit): what was not yet written stays as
// it was, what was is finished by the next holder of the lock.
MonthCheckResult RollOverMonth(const GameFiles& files, std::string_view today, RollOverFor who,
                               const WaitStep& step, const std::function<void()>& onNewMonth = {});

// Finishes a close that a crash cut short, if qqorv.jnl says there is one. Run with the data lock
// held, before anything else, by every holder that changes the game's data; fails when a file
// cannot be written.
platform::Status<> FinishPendingRollOver(const GameFiles& files, const WaitStep& step);

}  // namespace common
