#include "game/unfinished_game.h"

#include "common/wait_unlocked.h"
#include "game/bulletins.h"
#include "game/round.h"
#include "game/round_clock.h"
#include "game/score_update.h"
#include "game/scoring.h"
#include "game/session.h"

namespace game {

namespace {

void RecordCutShort(GameSession& s) {
  RoundState& round = s.round;
  // A call that ends inside the game's own update (waiting for a file another node holds) leaves
  // the files as they were: the update holds the data lock, which would wait here for ever.
  if (!ClockStarted(round) || round.recording) return;
  const WaitStep step = SleepingStep(*s.kit.bios);
  const std::string today = platform::DateText(*s.kit.bios);
  if (!round.scored) {
    round.elapsedSeconds = PlayingTime(round.startTime, RoundTimeOfDay(s.kit));
    const ScoreCard card = ComputeScoreCard(round);
    // A file that cannot be written now is left as it was: there is no one left to tell.
    if (!UpdateScore(s.files, s.playerKey, card.total, today, step).ok()) return;
    round.scored = true;
  }
  if (!round.bulletinsWritten) {
    static_cast<void>(WriteBulletins(s.files, s.config, today, step));
    round.bulletinsWritten = true;
  }
}

}  // namespace

void RecordGamesCutShort(GameSession& session) {
  session.kit.beforeCallEnds = [&session](doorkit::CallEnd) { RecordCutShort(session); };
}

}  // namespace game
