#include "game/game_turn.h"

#include "game/bulletins.h"
#include "game/round.h"
#include "game/score_update.h"
#include "game/scoring.h"

namespace game {

void PlayGame(GameSession& session) {
  doorkit::DoorKit& kit = session.kit;
  const RoundSetup setup{{session.files.puzzleFile, session.files.dictionary, {}},
                         session.config.minutesPerPuzzle};
  if (PlayRound(kit, session.round, setup) == RoundEnd::NoPuzzle) return;
  const ScoreCard card = ShowScoreCard(kit, session.round);
  // The score update adds the game to the caller's month, counts the turn and shows the month's
  // total on row 18; the top ten and its bulletins are rewritten in the same pass.
  FinishScores(session, card.total);
  CloseGame(kit, session.round);
}

}  // namespace game
