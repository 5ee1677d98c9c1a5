#include "game/game_turn.h"

#include "game/bulletins.h"
#include "game/round.h"
#include "game/score_update.h"
#include "game/scoring.h"

namespace game {

namespace {

// What follows the card: the score update adds the game to the caller's month, counts the turn and
// shows the month's total on row 18; then the top ten and its bulletins are rewritten.
void FinishGame(GameSession& session, const ScoreCard& card) {
  RoundState& round = session.round;
  round.recording = true;
  const int32_t month = UpdateScoreFile(session, card.total);
  round.scored = true;
  round.recording = false;
  ShowMonthlyTotal(session.kit, month);
  round.recording = true;
  WriteBulletins(session);
  round.bulletinsWritten = true;
  round.recording = false;
}

}  // namespace

void PlayGame(GameSession& session) {
  doorkit::DoorKit& kit = session.kit;
  const RoundSetup setup{{session.files.puzzleFile, session.files.dictionary, {}},
                         session.config.minutesPerPuzzle};
  if (PlayRound(kit, session.round, setup) == RoundEnd::NoPuzzle) return;
  const ScoreCard card = ShowScoreCard(kit, session.round);
  FinishGame(session, card);
  CloseGame(kit, session.round);
}

}  // namespace game
