#include "game/word_entry.h"

#include <algorithm>
#include <string>

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/kit_text.h"
#include "doorkit/node_log.h"
#include "doorkit/output.h"
#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/status_rows.h"
#include "doorkit/sysop_keys.h"
#include "game/board.h"
#include "game/round_clock.h"

namespace game {

namespace {

using namespace doorkit;

// The checks that show a message on failure, run with the clock stopped.
void FailCheck(DoorKit& kit, const std::string& message) {
  ClearPromptArea(kit);
  PutText(kit, kPromptRow, 3, 14, 4, message);
  PauseTicks(kit, kMessageTicks);
}

bool AlreadyFound(const RoundState& round, const std::string& word) {
  return std::find(round.foundWords.begin(), round.foundWords.end(), word) != round.foundWords.end();
}

// Milliseconds until the round's clock next has something to do: the gauge's next step or the
// end of the time. The rounded time of day reaches v at (v - 1) s + 500 ms, or 501 ms when v - 1
// is even (ties go to the even second). The typing loop may sleep that long.
int MsToRoundChange(DoorKit& kit, const RoundState& round) {
  const platform::LocalDateTime t = kit.bios->Now();
  const int64_t nowMs = platform::MsOfDay(t);
  const int32_t elapsed = PlayingTime(round.startTime, RoundSecondsOf(t));
  const int16_t column = GaugeColumnAt(elapsed, round.minutesPerGame);
  int32_t due = elapsed + 1;
  while (due <= round.durationSeconds && GaugeColumnAt(due, round.minutesPerGame) == column) ++due;
  const int64_t value = int64_t{round.startTime} + due;  // the rounded time of day then
  if (value > kSecondsPerDay) return 1000;               // past midnight: looked at again each second
  const int64_t at = (value - 1) * 1000 + 500 + ((value - 1) % 2 == 0 ? 1 : 0);
  return at > nowMs ? static_cast<int>(std::min<int64_t>(at - nowMs, kNothingDueMs)) : 1;
}

// A key from either side while the clock runs, or "" after a short sleep; the clock is looked at
// after every poll. A key that wakes the sleep is taken from what the wait read, with no second
// look: the caller's letter reaches its echo straight from the wake-up.
std::string PollRunning(DoorKit& kit, RoundState& round) {
  UpdateClock(kit, 0);
  CheckSysopKeys(kit);
  if (TimeIsUp(round)) return {};
  std::string key = TakeFoundKey(kit);
  if (!key.empty()) return key;
  if (CheckRoundClock(kit, round)) return {};
  WaitForActivity(kit, MsToRoundChange(kit, round));
  HandleSysopKeys(kit);
  if (TimeIsUp(round)) return {};
  return TakeFoundKey(kit);
}

bool IsBackspace(std::string_view key) { return key == "\x08" || key == "\x7f"; }

// Only characters are typed: a local function or cursor key (NUL and a scan code) and control
// bytes other than backspace and Enter would put invisible bytes into the word.
bool IsCharacter(std::string_view key) {
  return key.size() == 1 && static_cast<uint8_t>(key[0]) >= 32 && static_cast<uint8_t>(key[0]) != 127;
}

}  // namespace

Checked CheckWord(DoorKit& kit, RoundState& round, const PuzzleFiles& files) {
  const std::string word = UpperAscii(round.typed);
  BeginClockStop(kit, round);
  PutText(kit, kPromptRow, 2, 15, 4, kit.words.clockStopped);
  if (AlreadyFound(round, word)) {
    FailCheck(kit, " " + word + " ya usada ");
    EndClockStop(kit, round);
    return Checked::Rejected;
  }
  PutText(kit, kPromptRow, 2, 15, 0, std::string(35, ' '));
  PutText(kit, kPromptRow, 2, 15, 4, " Reloj parado. Comprobando palabra ");
  DataResult problem;
  if (!LookUpWord(kit, files, round.typed, &problem)) {
    // A dictionary that went bad during the game rejects every word; the sysop learns why.
    if (!problem.ok()) {
      StatusMessage(kit, problem.reason().substr(0, 80));
      LogGameFileFault(kit, problem.reason());
    }
    FailCheck(kit, " " + word + std::string(" no está en diccionario "_cp));
    EndClockStop(kit, round);
    return Checked::Rejected;
  }
  PutText(kit, kPromptRow, 2, 15, 4, kit.words.clockStopped);
  if (const auto missing = CanForm(word, UpperAscii(round.puzzle.puzzleWord))) {
    FailCheck(kit,
              " " + word + std::string(" no válida. "_cp) + *missing + std::string(" no está en puzle. "_cp));
    EndClockStop(kit, round);
    return Checked::Rejected;
  }
  EndClockStop(kit, round);
  round.foundWords[static_cast<std::size_t>(round.foundCount)] = word;
  ++round.foundCount;
  ShowSlot(kit, round.foundCount, word);
  return Checked::Accepted;
}

Typed TypeWord(DoorKit& kit, RoundState& round) {
  FlushInput(kit);
  round.typed.clear();
  round.promptLost = false;
  ShowPrompt(kit, kWordPrompt, 15, 2);
  if (CheckRoundClock(kit, round)) return Typed::TimeUp;
  round.echoColumn = 24;
  for (;;) {
    const std::string key = PollRunning(kit, round);
    if (TimeIsUp(round)) return Typed::TimeUp;
    if (round.promptLost) return Typed::Refreshed;
    if (key == "\r") return Typed::Word;
    if (IsBackspace(key)) {
      if (!round.typed.empty()) {
        round.typed.pop_back();
        // The letter's place and the one after it blanked, the cursor back on the letter's place.
        EchoAt(kit, kPromptRow, round.echoColumn, 11, 0, "  ", round.echoColumn);
        --round.echoColumn;
      }
    } else if (IsCharacter(key) && round.typed.size() < static_cast<std::size_t>(kMaxTypedLength)) {
      ++round.echoColumn;
      EchoAt(kit, kPromptRow, round.echoColumn, 11, 0, key);
      round.typed += key;
    }
    if (!key.empty() && CheckRoundClock(kit, round)) return Typed::TimeUp;
  }
}

bool ConfirmQuit(DoorKit& kit, RoundState& round) {
  PutText(kit, kPromptRow, 2, 14, 0, std::string(36, ' '));
  PutText(kit, kPromptRow, 2, 14, 4, " ¿Salir?  (S)í o (N)o "_cp);
  for (;;) {
    const std::string key = PollRunning(kit, round);
    if (TimeIsUp(round) || round.promptLost) return false;
    if (key.empty()) continue;
    if (key == "S" || key == "s") return true;
    CheckRoundClock(kit, round);
    return false;
  }
}

}  // namespace game
