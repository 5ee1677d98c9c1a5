// A granted turn from the menu: the round, the score card, the score update and bulletins, the
// final key.
#pragma once

#include "game/session.h"

namespace game {

// Plays the turn and returns to the menu's player look-up.
void PlayGame(GameSession& session);

}  // namespace game
