#include "game/round.h"

#include <algorithm>
#include <string>

#include "doorkit/input.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"
#include "doorkit/platform/cp437.h"
#include "game/board.h"
#include "game/round_clock.h"
#include "game/session.h"
#include "game/word_entry.h"

namespace game {

namespace {

using namespace doorkit;

// Before C: the clock stands still, so the wait is the kit's own (which also watches the
// caller's inactivity). True when the caller started, false for D.
bool WaitForStart(DoorKit& kit, RoundState& round) {
  for (;;) {
    FlushInput(kit);
    std::string key;
    while (key.empty()) {
      WaitInput(kit);
      key = PollKey(kit);
    }
    if (key == "C" || key == "c") return true;
    if (key == "D" || key == "d") return false;
    if (key == "R" || key == "r") RefreshBoard(kit, round);
  }
}

RoundEnd PlayWords(DoorKit& kit, RoundState& round, const RoundSetup& setup) {
  for (;;) {
    const Typed typed = TypeWord(kit, round);
    if (typed == Typed::TimeUp) return RoundEnd::TimeUp;
    if (typed == Typed::Refreshed) continue;
    const std::string& t = round.typed;
    if (t.empty()) continue;
    if (t == "D" || t == "d") {
      if (ConfirmQuit(kit, round)) return RoundEnd::Quit;
      if (TimeIsUp(round)) return RoundEnd::TimeUp;
      continue;
    }
    if (t == "R" || t == "r") {
      RefreshBoard(kit, round);
      if (TimeIsUp(round) || CheckRoundClock(kit, round)) return RoundEnd::TimeUp;
      continue;
    }
    if (t.size() < 2 || t.size() > 8) continue;
    if (UpperAscii(t) == UpperAscii(round.puzzle.puzzleWord)) continue;
    if (CheckWord(kit, round, setup.files) == Checked::Rejected) continue;
    if (round.foundCount == kWordSlots) {
      ShowPrompt(kit, "      ¡Conseguido! ¡Enhorabuena!       "_cp, 14, 4);
      PauseTicks(kit, kMessageTicks);
      round.elapsedSeconds = PlayingTime(round.startTime, RoundTimeOfDay(kit));
      return RoundEnd::AllWords;
    }
  }
}

void EmptySlots(RoundState& round) {
  for (std::string& w : round.foundWords) w.clear();
}

}  // namespace

RoundEnd PlayRound(DoorKit& kit, RoundState& round, const RoundSetup& setup) {
  round.phase = RoundPhase::BeforeStart;
  round.promptLost = false;
  round.scored = false;
  round.bulletinsWritten = false;
  round.recording = false;
  round.foundCount = 0;
  EmptySlots(round);  // a game left before C must not score the last game's words
  round.elapsedSeconds = 0;
  round.minutesPerGame = std::clamp(setup.minutesPerGame, int32_t{1}, int32_t{9});
  round.durationSeconds = 60 * round.minutesPerGame;
  round.gaugeColumn = 0;
  DrawBoard(kit, round.minutesPerGame);

  const DataResult picked = PickPuzzle(kit, setup.files, round.puzzle);
  if (!picked.ok()) {
    ShowPuzzleProblem(kit, picked.failure());
    return RoundEnd::NoPuzzle;
  }
  PutText(kit, kPromptRow, 2, 14, 0, std::string(38, ' '));
  PutText(kit, kPromptRow, 2, 15, 2, kStartPrompt);
  if (!WaitForStart(kit, round)) return RoundEnd::BeforeStart;

  round.phase = RoundPhase::Running;
  ShowPuzzleLetters(kit, round);
  round.startTime = RoundTimeOfDay(kit);
  round.foundCount = 0;
  return PlayWords(kit, round, setup);
}

void CloseGame(DoorKit& kit, RoundState& round) {
  PauseTicks(kit, kMessageTicks);
  EmptySlots(round);
  FlushInput(kit);
  SetColor(kit, 11, 0);
  MoveCursor(kit, kPromptRow, 1);
  SendText(kit, CenterText(kit, kAnyKey));
  WaitKey(kit);
}

}  // namespace game
