// A game the call ends in the middle of. A caller who hangs up during a running puzzle (or whose
// time runs out in it) must not get the turn back: the game is recorded as if the caller had quit
// at that moment, the words found so far scoring, before the session ends.
#pragma once

namespace game {

struct GameSession;

// Makes the session's kit record a running game when the carrier is lost or the time limit ends
// the call. A game counts as running from the caller's C until its score update and bulletins
// are written; what of that is still undone is done, each file replaced whole under the data lock
// as after any game. Waits for a file another node holds only sleep: the caller is gone.
void RecordGamesCutShort(GameSession& session);

}  // namespace game
