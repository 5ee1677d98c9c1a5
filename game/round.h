// One timed puzzle on its full-screen board: the pick, the wait for C, the word prompt with its
// three checks, and the end by 25 words, by time or by the caller's quit. The board is drawn by
// board.h, the clock kept by round_clock.h, the typing and checks done by word_entry.h.
#pragma once

#include <cstdint>

#include "doorkit/kit_state.h"
#include "game/puzzle.h"
#include "game/round_state.h"

namespace game {

enum class RoundEnd {
  NoPuzzle,     // the word files failed: nothing played, no turn charged
  BeforeStart,  // D before C
  Quit,         // D and S at the word prompt
  TimeUp,
  AllWords,  // 25 words
};

// What a round needs from the game: its word files and the minutes per game (1 to 9).
struct RoundSetup {
  PuzzleFiles files;
  int32_t minutesPerGame = 1;
};

// Steps up to the end of the game on the board: the pick, the start key, the typing and checks.
// A NoPuzzle end has shown its problem and waited for a key already.
RoundEnd PlayRound(doorkit::DoorKit& kit, RoundState& round, const RoundSetup& setup);
// After the card and the score update: the pause, the slots emptied, the key prompt on row 21, a
// key.
void CloseGame(doorkit::DoorKit& kit, RoundState& round);

}  // namespace game
