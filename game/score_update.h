// The caller's line of the score file after a game: the game's total added, the day's and the
// month's turn counters advanced, and the new monthly total for the score card.
//
// The whole find-and-rewrite runs under the data lock (game/data_lock.h), and the new file is
// written beside the old one, flushed and renamed over it (RewriteScoreFile): two nodes ending
// games at once queue on the lock instead of interleaving, a crash leaves the old file or the new
// one, and no temporary file of an earlier, interrupted update (~qqorv.tmp included) is ever read
// into the new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/game_files.h"
#include "common/wait_unlocked.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/outcome.h"
#include "game/bulletins.h"

namespace game {

// The game builds on the files and forms it shares with the league.
using namespace ::common;

struct GameSession;

struct ScoreUpdate {
  int32_t monthlyTotal = 0;  // the caller's monthScore after the game
  bool newLine = false;      // the caller had no line this month: one was appended
};

// A failure names the file and why.
using ScoreUpdateResult = platform::Result<ScoreUpdate>;

// Adds total to the first player line (after the two headers) named playerKey exactly, or appends
// "playerKey",total,1,1,"today" when there is none (a missing score file is created with fresh
// headers first). todayTurns restarts at 1 on a day other than the line's lastDate; monthTurns
// always advances, whatever the total. A monthScore that would pass the 32-bit range stays at its
// largest value. step runs while another program holds the lock or the file.
ScoreUpdateResult UpdateScore(const GameFiles& files, std::string_view playerKey, int32_t total,
                              std::string_view today, const WaitStep& step);

struct GameScores {
  ScoreUpdateResult update = platform::Failure{};
  BulletinResult bulletins = platform::Failure{};  // written only once the update is
  // The score file as it was before the update, still open: the rename freed none of its blocks,
  // and they are freed when the caller closes it (or drops it), after what the caller is waiting
  // for. Not open when the update failed or there was no file.
  platform::File oldScores;
};

// UpdateScore and WriteBulletins in one: one pass over the score file under one data lock, the
// ranking taken from the lines as they are written; the files come out byte for byte as the two
// would write them one after the other. The old score file comes back open in oldScores.
GameScores UpdateScoreAndBulletins(const GameFiles& files, const GameConfig& config,
                                   std::string_view playerKey, int32_t total, std::string_view today,
                                   const WaitStep& step);

// What follows the score card: the game added to the score file, the month's total shown on row 18
// (ShowMonthlyTotal) and the bulletins rewritten, in one pass under one lock. A file that cannot
// be written ends the session with a message, after the total when only the bulletins failed.
void FinishScores(GameSession& session, int32_t total);

}  // namespace game
