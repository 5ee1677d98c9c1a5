// What one timed puzzle keeps while it is on: the phase, the clock's start and stops, the words
// found, the gauge and the word being typed. The game's session holds one; the board, the round
// clock, the typing and the sysop's chat all work on it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/puzzle.h"

namespace game {

inline constexpr int kWordSlots = 25;
// The echo of a typed word starts at column 25; fifteen characters end at column 39, so the echo
// and the two blanks a backspace sends stay inside the prompt box (its frame is column 41).
inline constexpr int kMaxTypedLength = 15;

enum class RoundPhase {
  Off,          // no puzzle on: the menu ended the last one (the sysop's chat goes back to the menu)
  BeforeStart,  // the board is up, the clock stands until the caller presses C
  Running,      // the clock runs; it stays so after the round ends, until the menu turns it off
  TimeUp,       // the time ran out: every loop of the round leaves at its next look
};

struct RoundState {
  RoundPhase phase = RoundPhase::Off;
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
  // Set by RefreshBoard: the word prompt must be drawn again before typing goes on (the chat
  // redraws the board from inside a key check).
  bool promptLost = false;
  // The ended game's score update and bulletins are written (a call cut short during the game
  // writes what is still missing: game/unfinished_game.h).
  bool scored = false;
  bool bulletinsWritten = false;
  bool recording = false;  // the game's own score update or bulletins are being written
};

// A puzzle is on (its board is up or its round just ended), whatever the phase.
inline bool InGame(const RoundState& round) { return round.phase != RoundPhase::Off; }
// The caller has pressed C: the puzzle is shown and the clock counts (or has run out).
inline bool ClockStarted(const RoundState& round) {
  return round.phase == RoundPhase::Running || round.phase == RoundPhase::TimeUp;
}
inline bool TimeIsUp(const RoundState& round) { return round.phase == RoundPhase::TimeUp; }

}  // namespace game
