// One timed puzzle on its full-screen board: the pick, the wait for C, the word prompt with its
// three checks, the 25 word slots, the gauge that black squares eat from the right, and the end
// by 25 words, by time or by the caller's quit.
//
//   row  8  RELOJ:  0 ■■■■■■■■■■...■■   3      the gauge: columns 13-72, one column a step
//   row 11  Palabras posibles:  57   C A N D E L I O   Complejidad: Moderado
//   rows 14-18  five columns of five slots, labels 1.-25., each word one blank after its label
//   row 21  the prompt area, columns 2-40, and the key box
//
// Time is the time of day in whole seconds. The playing time is now - startTime (across midnight,
// now + 86400 - startTime); every clock stop moves startTime on by its own length, so that the
// word checks and the sysop's chat cost the caller nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "doorkit/kit_state.h"
#include "game/puzzle.h"

namespace game {

struct GameSession;

inline constexpr int kWordSlots = 25;
// The echo of a typed word starts at column 25; fifteen characters end at column 39, so the echo
// and the two blanks a backspace sends stay inside the prompt box (its frame is column 41).
inline constexpr int kMaxTypedLength = 15;

struct RoundState {
  bool inGame = false;   // a puzzle is on: the sysop's chat returns into it; the menu clears it
  bool started = false;  // the caller has pressed C and the clock runs
  PuzzleState puzzle;
  int32_t minutesPerGame = 1;
  int32_t startTime = 0;  // time of day the clock started, moved on by every clock stop
  int32_t durationSeconds = 60;
  int32_t elapsedSeconds = 0;  // the playing time last computed
  int32_t stopTime = 0;        // time of day the current clock stop began
  int16_t foundCount = 0;
  std::array<std::string, kWordSlots> foundWords;  // slot n is foundWords[n - 1]; upper-cased
  int16_t gaugeColumn = 0;
  std::string typed;
  int16_t echoColumn = 24;
  // Set by CheckRoundClock when the time is up: every loop of the round leaves at its next look.
  bool timeUp = false;
  // Set by RefreshBoard: the word prompt must be drawn again before typing goes on (the chat
  // redraws the board from inside a key check).
  bool promptLost = false;
};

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

// The time of day of the kit's clock in seconds, rounded to the nearest whole second (ties to
// even): 0 to 86400.
int32_t RoundTimeOfDay(doorkit::DoorKit& kit);
// Playing time from startTime to now, across midnight.
int32_t PlayingTime(int32_t startTime, int32_t now);
// Where slot n (1-25) is written: rows 14-18, columns 6, 21, 37, 53, 69.
int16_t SlotRow(int slot);
int16_t SlotColumn(int slot);

// A clock stop: what happens between the two calls is not playing time. A stop that spans
// midnight counts its true length.
void BeginClockStop(doorkit::DoorKit& kit, RoundState& round);
void EndClockStop(doorkit::DoorKit& kit, RoundState& round);

// Clears the screen and draws the empty board for a game of minutes per game.
void DrawBoard(doorkit::DoorKit& kit, int32_t minutesPerGame);
// Draws the board again with the round's state; when started also the puzzle and the time used.
// The word prompt (or the start prompt) follows; promptLost is set when started.
void RefreshBoard(doorkit::DoorKit& kit, RoundState& round);
// The playing time; the time-up ending (message, 54 ticks, timeUp set, true returned) or the gauge
// moved when its column changed.
bool CheckRoundClock(doorkit::DoorKit& kit, RoundState& round);

// Steps up to the end of the game on the board: the pick, the start key, the typing and checks.
// A NoPuzzle end has shown its problem and waited for a key already.
RoundEnd PlayRound(doorkit::DoorKit& kit, RoundState& round, const RoundSetup& setup);
// After the card and the score update: the pause, the slots emptied, the key prompt on row 21, a
// key.
void CloseGame(doorkit::DoorKit& kit, RoundState& round);

// A granted turn from the menu: the round, the score card, the score update and bulletins, the
// final key. Returns to the menu's player look-up.
void PlayGame(GameSession& session);

}  // namespace game
