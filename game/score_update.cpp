#include "game/score_update.h"

#include <limits>

#include "common/data_lock.h"
#include "common/score_file.h"
#include "game/file_failure.h"
#include "game/game_wait.h"
#include "game/session.h"

namespace game {

namespace {

int32_t AddSaturated(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

// The line the rewrite will change: the first readable player line with the name. Headers are
// never a player's line, whatever a name holds.
bool HasPlayerLine(const GameFiles& files, std::string_view key, const WaitStep& step, bool& found,
                   std::string& reason) {
  found = false;
  const platform::OpenStatus status = ScanScoreFile(
      files.scoreFile, platform::Share::Shared, step,
      [&](const ScoreLine& line) {
        found = line.number > 2 && line.record && line.record->name == key;
        return !found;
      },
      &reason);
  return status != platform::OpenStatus::Failed;
}

}  // namespace

ScoreUpdateResult UpdateScore(const GameFiles& files, std::string_view playerKey, int32_t total,
                              std::string_view today, const WaitStep& step) {
  ScoreUpdate result;
  platform::Failure failure;
  DataLock lock;
  if (!LockGameData(files, step, lock, &failure.reason)) return failure;
  bool found = false;
  if (!HasPlayerLine(files, playerKey, step, found, failure.reason)) return failure;

  ScoreEdit edit;
  bool done = false;  // only the first line with the name is the caller's
  if (found) {
    edit.player = [&](PlayerRecord& r) {
      if (done || r.name != playerKey) return false;
      done = true;
      r.monthScore = AddSaturated(r.monthScore, total);
      r.todayTurns = r.lastDate == today ? AddSaturated(r.todayTurns, 1) : 1;
      r.monthTurns = AddSaturated(r.monthTurns, 1);
      r.lastDate = std::string(today);
      result.monthlyTotal = r.monthScore;
      return true;
    };
  } else {
    edit.append.push_back(PlayerRecord{std::string(playerKey), total, 1, 1, std::string(today)});
    result.monthlyTotal = total;
    result.newLine = true;
  }
  if (!RewriteScoreFile(files, lock, edit, step, &failure.reason)) return failure;
  // The look-up and the rewrite read lines alike, so the line found is the line changed; should
  // they ever differ, the game would be lost while the update said it was kept.
  if (found && !done) return platform::Failure{files.scoreFile + ": the caller's line was not rewritten"};
  return result;
}

int32_t UpdateScoreFile(GameSession& s, int32_t total) {
  const ScoreUpdateResult r =
      UpdateScore(s.files, s.playerKey, total, platform::DateText(*s.kit.bios), KitWaitStep(s.kit));
  if (!r.ok()) EndOnFileFailure(s.kit, r.reason());
  return r->monthlyTotal;
}

}  // namespace game
