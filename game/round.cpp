#include "game/round.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/sysop_keys.h"
#include "game/bulletins.h"
#include "game/score_update.h"
#include "game/scoring.h"
#include "game/session.h"

namespace game {

namespace {

using namespace doorkit;

constexpr int32_t kSecondsPerDay = 86400;
constexpr int16_t kPromptRow = 21;
constexpr int16_t kGaugeRow = 8;
constexpr int16_t kGaugeRight = 72;
constexpr int kMessageTicks = 36;
constexpr int kTimeUpTicks = 54;
constexpr int kOneTickMs = 55;

constexpr std::string_view kStartPrompt = " Presione C para empezar partida ";
constexpr std::string_view kWordPrompt = " Escriba una palabra > ";

// ---- the board ------------------------------------------------------------------------------

std::string Repeat(std::string_view piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

std::string Box(std::string_view left, int n, std::string_view right) {
  return std::string(left) + Repeat("─"_cp, n) + std::string(right);
}

void Put(DoorKit& kit, int16_t row, int16_t column, int16_t fg, int16_t bg, std::string_view text) {
  MoveCursor(kit, row, column);
  SetColor(kit, fg, bg);
  SendText(kit, text);
}

void Line(DoorKit& kit, int16_t row, std::string_view text) {
  MoveCursor(kit, row, 1);
  SendText(kit, text);
}

// The banner: the name in a three-row block font between two frame lines. Each row goes out in
// two pieces (the second from its column on); the letters are red left of that column and dark
// grey right of it.
constexpr std::array<std::string_view, 3> kFont = {
    "#### #  # #### #### #  # #### #   ",
    "#  # #  # #  # #### #  # ###  #   ",
    "#########  ####  #  # ##   #### ####",
};
constexpr std::array<int16_t, 5> kBannerSplit = {70, 52, 54, 56, 54};
constexpr int16_t kFontColumn = 23;

std::string FontRow(std::string_view pattern) {
  std::string cells(77, ' ');
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '#')
      cells[static_cast<std::size_t>(kFontColumn - 2) + i] = static_cast<char>(0xDF);  // ▀
  }
  return cells;
}

void DrawBanner(DoorKit& kit) {
  const int16_t split0 = kBannerSplit[0];
  Put(kit, 1, 1, 14, 0, Box("┌"_cp, split0 - 2, ""));
  Put(kit, 1, split0, 14, 0, Box("", 79 - split0, "┐"_cp));
  for (int16_t i = 0; i < 3; ++i) {
    const auto row = static_cast<int16_t>(2 + i);
    const int16_t split = kBannerSplit[static_cast<std::size_t>(row - 1)];
    const std::string cells = FontRow(kFont[static_cast<std::size_t>(i)]);  // columns 2-78
    const auto cut = static_cast<std::size_t>(split - 2);
    Put(kit, row, 1, 14, 0, "│"_cp);
    SetColor(kit, 4, 0);
    SendText(kit, cells.substr(0, cut));
    Put(kit, row, split, 8, 0, cells.substr(cut));
    SetColor(kit, 14, 0);
    SendText(kit, "│"_cp);
  }
  const int16_t split4 = kBannerSplit[4];
  Put(kit, 5, 1, 14, 0, Box("└"_cp, split4 - 2, ""));
  Put(kit, 5, split4, 14, 0, Repeat("─"_cp, 79 - split4 - 5));
  SetColor(kit, 4, 0);
  SendText(kit, "v2.2");
  SetColor(kit, 14, 0);
  SendText(kit, "─┘"_cp);
}

void ClearPromptArea(DoorKit& kit) { Put(kit, kPromptRow, 2, 14, 0, std::string(39, ' ')); }

void ShowPrompt(DoorKit& kit, std::string_view text, int16_t fg, int16_t bg) {
  ClearPromptArea(kit);
  Put(kit, kPromptRow, 2, fg, bg, text);
}

void ShowPuzzleLetters(DoorKit& kit, const RoundState& round) {
  std::string spaced;
  for (char c : round.puzzle.puzzleWord) {
    if (!spaced.empty()) spaced += ' ';
    spaced += c;
  }
  SetColor(kit, 15, 4);
  MoveCursor(kit, 11, 1);
  SendText(kit, CenterText(kit, spaced));
}

void ShowSlot(DoorKit& kit, int slot, std::string_view word) {
  Put(kit, SlotRow(slot), SlotColumn(slot), 15, 0, word);
}

// ---- the round's steps ----------------------------------------------------------------------

std::string Upper(std::string_view s) { return UpperAscii(s); }

// The checks that show a message on failure, run with the clock stopped.
void FailCheck(DoorKit& kit, const std::string& message) {
  ClearPromptArea(kit);
  Put(kit, kPromptRow, 3, 14, 4, message);
  PauseTicks(kit, kMessageTicks);
}

bool AlreadyFound(const RoundState& round, const std::string& word) {
  return std::find(round.foundWords.begin(), round.foundWords.end(), word) != round.foundWords.end();
}

enum class Checked { Rejected, Accepted };

Checked CheckWord(DoorKit& kit, RoundState& round, const RoundSetup& setup) {
  const std::string word = Upper(round.typed);
  BeginClockStop(kit, round);
  Put(kit, kPromptRow, 2, 15, 4, " CLOCK STOPPED. CHECKING WORD ");
  if (AlreadyFound(round, word)) {
    FailCheck(kit, " " + word + " ya usada ");
    EndClockStop(kit, round);
    return Checked::Rejected;
  }
  Put(kit, kPromptRow, 2, 15, 0, std::string(35, ' '));
  Put(kit, kPromptRow, 2, 15, 4, " Reloj parado. Comprobando palabra ");
  DataResult problem;
  if (!LookUpWord(kit, setup.files, round.typed, &problem)) {
    // A dictionary that went bad during the game rejects every word; the sysop learns why.
    if (!problem.Ok()) StatusMessage(kit, problem.detail.substr(0, 80));
    FailCheck(kit, " " + word + std::string(" no está en diccionario "_cp));
    EndClockStop(kit, round);
    return Checked::Rejected;
  }
  Put(kit, kPromptRow, 2, 15, 4, " CLOCK STOPPED. CHECKING WORD ");
  if (const auto missing = CanForm(word, Upper(round.puzzle.puzzleWord))) {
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

// Milliseconds until the rounded time of day next changes (each whole second plus 500 ms), at
// most one tick: the gauge cannot move before then, so the typing loop may sleep that long.
int MsToNextSecond(DoorKit& kit) {
  const platform::LocalDateTime t = kit.bios->Now();
  const int ms = (t.millisecond + 500) % 1000;
  return std::clamp(1000 - ms, 1, kOneTickMs);
}

// A key from either side while the clock runs, or "" after a short sleep; the clock is looked at
// after every poll.
std::string PollRunning(DoorKit& kit, RoundState& round) {
  CheckSysopKeys(kit);
  if (round.timeUp) return {};
  std::string key = PollKey(kit);
  if (key.empty()) {
    if (CheckRoundClock(kit, round)) return {};
    WaitForActivity(kit, MsToNextSecond(kit));
  }
  return key;
}

bool IsBackspace(std::string_view key) { return key == "\x08" || key == "\x7f"; }

// Only characters are typed: a local function or cursor key (NUL and a scan code) and control
// bytes other than backspace and Enter would put invisible bytes into the word.
bool IsCharacter(std::string_view key) {
  return key.size() == 1 && static_cast<uint8_t>(key[0]) >= 32 && static_cast<uint8_t>(key[0]) != 127;
}

enum class Typed { Word, TimeUp, Refreshed };

Typed TypeWord(DoorKit& kit, RoundState& round) {
  FlushInput(kit);
  round.typed.clear();
  round.promptLost = false;
  ShowPrompt(kit, kWordPrompt, 15, 2);
  if (CheckRoundClock(kit, round)) return Typed::TimeUp;
  round.echoColumn = 24;
  for (;;) {
    const std::string key = PollRunning(kit, round);
    if (round.timeUp) return Typed::TimeUp;
    if (round.promptLost) return Typed::Refreshed;
    if (key == "\r") return Typed::Word;
    if (IsBackspace(key)) {
      if (!round.typed.empty()) {
        round.typed.pop_back();
        Put(kit, kPromptRow, round.echoColumn, 11, 0, "  ");
        --round.echoColumn;
        MoveCursor(kit, kPromptRow, static_cast<int16_t>(round.echoColumn + 1));
      }
    } else if (IsCharacter(key) && round.typed.size() < static_cast<std::size_t>(kMaxTypedLength)) {
      ++round.echoColumn;
      Put(kit, kPromptRow, round.echoColumn, 11, 0, key);
      round.typed += key;
    }
    if (!key.empty() && CheckRoundClock(kit, round)) return Typed::TimeUp;
  }
}

// D at the prompt: S ends the game, any other key goes back to the prompt. The clock runs.
bool ConfirmQuit(DoorKit& kit, RoundState& round) {
  Put(kit, kPromptRow, 2, 14, 0, std::string(36, ' '));
  Put(kit, kPromptRow, 2, 14, 4, " ¿Salir?  (S)í o (N)o "_cp);
  for (;;) {
    const std::string key = PollRunning(kit, round);
    if (round.timeUp || round.promptLost) return false;
    if (key.empty()) continue;
    if (key == "S" || key == "s") return true;
    CheckRoundClock(kit, round);
    return false;
  }
}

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
      if (round.timeUp) return RoundEnd::TimeUp;
      continue;
    }
    if (t == "R" || t == "r") {
      RefreshBoard(kit, round);
      if (round.timeUp || CheckRoundClock(kit, round)) return RoundEnd::TimeUp;
      continue;
    }
    if (t.size() < 2 || t.size() > 8) continue;
    if (Upper(t) == Upper(round.puzzle.puzzleWord)) continue;
    if (CheckWord(kit, round, setup) == Checked::Rejected) continue;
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

// ---- time -----------------------------------------------------------------------------------

int32_t RoundTimeOfDay(DoorKit& kit) {
  const platform::LocalDateTime t = kit.bios->Now();
  int32_t s = t.hour * 3600 + t.minute * 60 + t.second;
  if (t.millisecond > 500 || (t.millisecond == 500 && s % 2 == 1)) ++s;
  return s;
}

int32_t PlayingTime(int32_t startTime, int32_t now) {
  return now >= startTime ? now - startTime : now + (kSecondsPerDay - startTime);
}

int16_t SlotRow(int slot) { return static_cast<int16_t>(14 + (slot - 1) % 5); }

int16_t SlotColumn(int slot) {
  constexpr std::array<int16_t, 5> kColumns = {6, 21, 37, 53, 69};
  return kColumns[static_cast<std::size_t>((slot - 1) / 5)];
}

void BeginClockStop(DoorKit& kit, RoundState& round) { round.stopTime = RoundTimeOfDay(kit); }

void EndClockStop(DoorKit& kit, RoundState& round) {
  round.startTime += PlayingTime(round.stopTime, RoundTimeOfDay(kit));
  if (round.startTime >= kSecondsPerDay) round.startTime -= kSecondsPerDay;
}

// ---- the board ------------------------------------------------------------------------------

void DrawBoard(DoorKit& kit, int32_t minutesPerGame) {
  ClearScreen(kit);
  DrawBanner(kit);
  SetColor(kit, 4, 0);
  MoveCursor(kit, 6, 1);
  SendText(kit, CenterText(kit, "Edición en español para BBS"_cp));
  Put(kit, 6, 65, 3, 0, "ñ = (ALT 164)"_cp);
  SetColor(kit, 8, 0);
  Line(kit, 7, Box("┌"_cp, 77, "┐"_cp));
  Line(kit, 8,
       std::string("│ \x1b[37mRELOJ: \x1b[41m 0 \x1b[31;44m"_cp) + Repeat("■"_cp, 8) + "\x1b[33m" +
           Repeat("■"_cp, 8) + "\x1b[36m" + Repeat("■"_cp, 44) + "\x1b[41m  \x1b[37m  \x1b[2C\x1b[30;40m" +
           std::string("│"_cp) + "\x1b[0m");
  Put(kit, 8, 74, 15, 4, ShownNumber(minutesPerGame));
  SetColor(kit, 8, 0);
  Line(kit, 9, Box("└"_cp, 77, "┘"_cp));
  Line(kit, 10, Box("┌"_cp, 77, "┐"_cp));
  Line(kit, 11, std::string("│\x1b[30C\x1b[41m                \x1b[31C\x1b[40m│"_cp));
  Line(kit, 12, Box("└"_cp, 77, "┘"_cp));
  Line(kit, 13, Box("┌"_cp, 77, "┐"_cp));
  Line(kit, 14, "│ \x1b[0;32m1.\x1b[13C6.\x1b[13C11.\x1b[13C16.\x1b[13C21.\x1b[11C\x1b[1;30m│"_cp);
  SetColor(kit, 8, 0);
  Line(kit, 15, "│ \x1b[0;32m2.\x1b[13C7.\x1b[13C12.\x1b[13C17.\x1b[13C22.\x1b[11C\x1b[1;30m│"_cp);
  Line(kit, 16, "│ \x1b[0;32m3.\x1b[13C8.\x1b[13C13.\x1b[13C18.\x1b[13C23.\x1b[11C\x1b[1;30m│"_cp);
  Line(kit, 17, "│ \x1b[0;32m4.\x1b[13C9.\x1b[13C14.\x1b[13C19.\x1b[13C24.\x1b[11C\x1b[1;30m│"_cp);
  Line(kit, 18, "│ \x1b[0;32m5.\x1b[12C10.\x1b[13C15.\x1b[13C20.\x1b[13C25.\x1b[11C\x1b[1;30m│"_cp);
  Line(kit, 19, Box("└"_cp, 77, "┘"_cp));
  Line(kit, 20, Box("┌"_cp, 39, "┐┌"_cp) + Repeat("─"_cp, 36) + std::string("┐"_cp));
  Line(kit, 21,
       "│\x1b[39C││  \x1b[0;36m(\x1b[1;33mC\x1b[0;36m)omenzar  (\x1b[1;33mD\x1b[0;36m)ejar  "
       "(\x1b[1;33mR\x1b[0;36m)"
       "efrescar  \x1b[1;30m│"_cp);
  Line(kit, 22, Box("└"_cp, 39, "┘└"_cp) + Repeat("─"_cp, 36) + std::string("┘"_cp) + "\x1b[0m");
}

void RefreshBoard(DoorKit& kit, RoundState& round) {
  DrawBoard(kit, round.minutesPerGame);
  if (round.started) ShowPuzzleLetters(kit, round);
  Put(kit, 11, 2, 15, 0, "Palabras posibles: " + ShownNumber(round.puzzle.possibleCount) + "     ");
  Put(kit, 11, 54, 15, 0, "Complejidad: ");
  Put(kit, 11, 67, 11, 0, ComplexityOf(round.puzzle.possibleCount).text);
  for (int slot = 1; slot <= kWordSlots; ++slot) {
    const std::string& word = round.foundWords[static_cast<std::size_t>(slot - 1)];
    if (!word.empty()) ShowSlot(kit, slot, word);
  }
  if (round.started) {
    if (CheckRoundClock(kit, round)) return;
    for (int16_t column = round.gaugeColumn; column <= kGaugeRight; ++column) {
      Put(kit, kGaugeRow, column, 0, 1, "■"_cp);
    }
    round.promptLost = true;
  } else {
    ShowPrompt(kit, kStartPrompt, 15, 2);
  }
}

bool CheckRoundClock(DoorKit& kit, RoundState& round) {
  if (round.timeUp) return true;
  round.elapsedSeconds = PlayingTime(round.startTime, RoundTimeOfDay(kit));
  if (round.elapsedSeconds > round.durationSeconds) {
    ShowPrompt(kit, "      Lo lamento.  Tiempo agotado      ", 14, 4);
    PauseTicks(kit, kTimeUpTicks);
    round.timeUp = true;
    return true;
  }
  const double steps = static_cast<double>(round.elapsedSeconds) / static_cast<double>(round.minutesPerGame);
  const auto column = static_cast<int16_t>(kGaugeRight - static_cast<int16_t>(std::nearbyint(steps)));
  if (column != round.gaugeColumn) {
    round.gaugeColumn = column;
    Put(kit, kGaugeRow, column, 0, 1, "■■"_cp);
    MoveCursor(kit, kPromptRow, 40);
  }
  return false;
}

RoundEnd PlayRound(DoorKit& kit, RoundState& round, const RoundSetup& setup) {
  round.inGame = true;
  round.started = false;
  round.timeUp = false;
  round.promptLost = false;
  round.foundCount = 0;
  EmptySlots(round);  // a game left before C must not score the last game's words
  round.elapsedSeconds = 0;
  round.minutesPerGame = std::clamp(setup.minutesPerGame, int32_t{1}, int32_t{9});
  round.durationSeconds = 60 * round.minutesPerGame;
  round.gaugeColumn = 0;
  DrawBoard(kit, round.minutesPerGame);

  const DataResult picked = PickPuzzle(kit, setup.files, round.puzzle);
  if (!picked.Ok()) {
    ShowPuzzleProblem(kit, picked);
    return RoundEnd::NoPuzzle;
  }
  Put(kit, kPromptRow, 2, 14, 0, std::string(38, ' '));
  Put(kit, kPromptRow, 2, 15, 2, kStartPrompt);
  if (!WaitForStart(kit, round)) return RoundEnd::BeforeStart;

  round.started = true;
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

namespace {

// What follows the card: the score update adds the game to the caller's month, counts the turn and
// shows the month's total on row 18; then the top ten and its bulletins are rewritten.
void FinishGame(GameSession& session, const ScoreCard& card) {
  const int32_t month = UpdateScoreFile(session, card.total);
  ShowMonthlyTotal(session.kit, month);
  WriteBulletins(session);
}

}  // namespace

void PlayGame(GameSession& session) {
  DoorKit& kit = session.kit;
  const RoundSetup setup{{session.files.puzzleFile, session.files.dictionary, {}},
                         session.config.minutesPerPuzzle};
  if (PlayRound(kit, session.round, setup) == RoundEnd::NoPuzzle) return;
  const ScoreCard card = ShowScoreCard(kit, session.round);
  FinishGame(session, card);
  CloseGame(kit, session.round);
}

}  // namespace game
