// The typing and the word checks while the round's clock runs: the word prompt with its echo, the
// quit question, and the three checks of a typed word (not used before, in the dictionary, made of
// the puzzle's letters), each run with the clock stopped.
#pragma once

#include "doorkit/kit_state.h"
#include "game/puzzle_files.h"
#include "game/round_state.h"

namespace game {

enum class Typed { Word, TimeUp, Refreshed };

// The word prompt and the caller's typing up to Enter (round.typed), the time running out or the
// board redrawn from inside a key check (the prompt must then be drawn again).
Typed TypeWord(doorkit::DoorKit& kit, RoundState& round);

// D at the prompt: S ends the game (true), any other key goes back to the prompt. The clock runs.
bool ConfirmQuit(doorkit::DoorKit& kit, RoundState& round);

enum class Checked { Rejected, Accepted };

// round.typed checked with the clock stopped; a rejected word shows why, an accepted one fills the
// next slot.
Checked CheckWord(doorkit::DoorKit& kit, RoundState& round, const PuzzleFiles& files);

}  // namespace game
