#include "game/score_update.h"

#include <limits>
#include <optional>

#include "common/data_lock.h"
#include "common/month_rollover.h"
#include "common/score_file.h"
#include "game/bulletins.h"
#include "game/file_failure.h"
#include "game/game_wait.h"
#include "game/scoring.h"
#include "game/session.h"

namespace game {

// The game builds on the files and forms it shares with the league.
using namespace ::common;

namespace {

int32_t AddSaturated(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

// The edit of one game: the first player line (after the headers) with the name gets the game;
// when the pass meets none, the caller's new line goes at the end. One pass finds and rewrites the
// line, so the line found is always the line changed.
ScoreEdit GameEdit(std::string_view playerKey, int32_t total, std::string_view today, ScoreUpdate& result,
                   bool& done) {
  ScoreEdit edit;
  edit.onlyName = std::string(playerKey);
  edit.player = [&result, &done, total, today](PlayerRecord& r) {
    if (done) return false;
    done = true;
    r.monthScore = AddSaturated(r.monthScore, total);
    r.todayTurns = r.lastDate == today ? AddSaturated(r.todayTurns, 1) : 1;
    r.monthTurns = AddSaturated(r.monthTurns, 1);
    r.lastDate = std::string(today);
    result.monthlyTotal = r.monthScore;
    return true;
  };
  edit.appendLast = [&result, &done, playerKey = std::string(playerKey), total,
                     today = std::string(today)]() -> std::optional<PlayerRecord> {
    if (done) return std::nullopt;
    result.monthlyTotal = total;
    result.newLine = true;
    return PlayerRecord{playerKey, total, 1, 1, today};
  };
  return edit;
}

}  // namespace

ScoreUpdateResult UpdateScore(const GameFiles& files, std::string_view playerKey, int32_t total,
                              std::string_view today, const WaitStep& step) {
  ScoreUpdate result;
  DataLock lock;
  if (platform::Status<> locked = LockGameData(files, step, lock); !locked) return locked.failure();
  platform::SweepDeadTemporaries(files.dir);
  if (platform::Status<> finished = FinishPendingRollOver(files, step); !finished) return finished.failure();
  bool done = false;
  const platform::Status<> rewritten =
      RewriteScoreFile(files, lock, GameEdit(playerKey, total, today, result, done), step);
  if (!rewritten) return rewritten.failure();
  return result;
}

GameScores UpdateScoreAndBulletins(const GameFiles& files, const GameConfig& config,
                                   std::string_view playerKey, int32_t total, std::string_view today,
                                   const WaitStep& step) {
  GameScores scores;
  ScoreUpdate update;
  DataLock lock;
  if (platform::Status<> locked = LockGameData(files, step, lock); !locked) {
    scores.update = locked.failure();
    return scores;
  }
  platform::SweepDeadTemporaries(files.dir);
  if (platform::Status<> finished = FinishPendingRollOver(files, step); !finished) {
    scores.update = finished.failure();
    return scores;
  }
  bool done = false;
  TopTenRanker ranker;
  const ScoreEdit edit = GameEdit(playerKey, total, today, update, done);
  // Under the lock only what the next node needs: the score file's data on the disk before its
  // rename, and the bulletins, which every game makes afresh from it, renamed into place after
  // it (they are written under their temporary names while its data goes to the disk). The
  // directory with all three renames goes to the disk after the lock is given back. The old
  // file's blocks are freed later still, when the caller closes it (it is handed back open).
  platform::Replacement newScores;
  // The ranker sees the lines as they are written; most cannot reach the ten, and their score is
  // all that is read of them.
  const RewriteOptions options{.sync = platform::Sync::FileOnly,
                               .keepOld = &scores.oldScores,
                               .uncommitted = &newScores,
                               .ranker = &ranker};
  if (platform::Status<> rewritten = RewriteScoreFile(files, lock, edit, step, options); !rewritten) {
    scores.update = rewritten.failure();
    return scores;
  }
  PreparedBulletins bulletins = PrepareTopTenFiles(files, config, RankedTopTen(ranker), today);
  if (platform::Status<> committed = newScores.Commit(platform::Sync::FileOnly); !committed) {
    scores.update = committed.failure();
    return scores;
  }
  scores.update = update;
  scores.bulletins = PublishTopTenFiles(bulletins, platform::Sync::None);
  UnlockGameData(lock);
  platform::SyncDirectoryOf(files.scoreFile);
  return scores;
}

void FinishScores(GameSession& s, int32_t total) {
  RoundState& round = s.round;
  // While the files are being written a call that ends leaves them to this update (the hook that
  // records a game cut short would wait on the lock held here); a caller who hangs up while the
  // update waits for the lock does not stop it: the game is recorded, and the next look at the
  // line ends the call.
  round.recording = true;
  GameScores r = UpdateScoreAndBulletins(s.files, s.config, s.playerKey, total,
                                         platform::DateText(*s.kit.bios), FinishingWaitStep(s.kit));
  if (!r.update.ok()) EndOnFileFailure(s.kit, r.update.reason());
  round.scored = true;
  round.bulletinsWritten = r.bulletins.ok();
  round.recording = false;
  ShowMonthlyTotal(s.kit, r.update->monthlyTotal);
  // The caller has the total; freeing the old file's blocks no longer keeps anyone waiting.
  r.oldScores.Close();
  if (!r.bulletins.ok()) {
    round.recording = true;
    EndOnFileFailure(s.kit, r.bulletins.reason());
  }
}

}  // namespace game
