// The game's own sysop chat on F10: both sides type into one shared stream, the lines alternating
// light red and yellow, until ESC. A chat during a puzzle stops the puzzle's clock and puts the
// caller back on the board; a chat anywhere else goes back to the player look-up, which redraws
// the menu with fresh counts.
#pragma once

#include <cstdint>

#include "doorkit/kit_state.h"
#include "game/round_state.h"

namespace game {

// Thrown by a chat outside a puzzle to go back to the player look-up: the menu loop catches it
// and starts again at the look-up, wherever in the menu the chat broke in.
struct ChatToLookUp {};

// The chat: the banner, the shared stream until ESC, then the way back.
// - In a puzzle (InGame(round)): when the clock has started, round.startTime moves on by the chat's length
//   (and so does round.stopTime, so that a word check the chat broke into does not count the chat
//   a second time); then RefreshBoard, and the chat returns into the wait it broke into.
// - Otherwise it throws ChatToLookUp when backToLookUp (the menu loop is running), and returns
//   where it broke in when not (start-up, before the menu).
// The kit's supervision and the trapped F1 and F2 stay live meanwhile; the kit starts no second
// chat for F10 while this one runs.
void RunChat(doorkit::DoorKit& kit, RoundState& round, bool backToLookUp);

}  // namespace game
