#include "game/menu.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/file_exists.h"
#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/kit_setup.h"
#include "doorkit/kit_text.h"
#include "doorkit/menus.h"
#include "doorkit/output.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/screen_files.h"
#include "doorkit/watch_node.h"
#include "game/chat.h"
#include "game/file_failure.h"
#include "game/game_turn.h"
#include "game/game_wait.h"

namespace game {

namespace {

using namespace doorkit;

constexpr std::string_view kPlayTodayFirst =
    "Debe jugar los turnos de hoy antes de poder adelantar o compensar turnos."_cp;
// Where the caller is, for the sysop's listing of the nodes; by menu choice.
constexpr std::string_view kAtMenu = "main menu";
constexpr std::array<std::string_view, 7> kActivities = {"leaving",      "puzzle",  "puzzle", "puzzle",
                                                         "instructions", "top ten", "leaving"};
constexpr std::string_view kNothingToMakeUp = "No tiene turnos para comensar."_cp;

// The title: block letters in two pieces a row; the second piece of each row starts at its column.
struct LogoRow {
  std::string_view art;
  int16_t secondColumn;
};
constexpr std::array<LogoRow, 5> kLogo = {{
    {"          ▄███▄   █   █   ▄███▄   ████▄   █   █   █████   █"_cp, 70},
    {"          █   █   █   █   █   █   █   █   █   █   █       █"_cp, 52},
    {"          █   █   █   █   █   █   ████▀   █   █   ████    █"_cp, 54},
    {"          █  ▀█   █   █   █   █   █  █    ▀▄ ▄▀   █       █"_cp, 56},
    {"           ▀██▀▄   ▀▀▀     ▀▀▀    ▀   ▀     ▀     ▀▀▀▀▀   ▀▀▀▀▀             v2.2"_cp, 54},
}};

void Centered(DoorKit& kit, int16_t row, int16_t fg, std::string_view text) {
  SetColor(kit, fg, 0);
  MoveCursor(kit, row, 1);
  SendText(kit, CenterText(kit, text));
}

void DrawLogo(DoorKit& kit) {
  int16_t row = 2;
  for (const LogoRow& line : kLogo) {
    const auto split = static_cast<std::size_t>(line.secondColumn - 1);
    const std::string_view first = line.art.substr(0, std::min(split, line.art.size()));
    const std::string_view second = split < line.art.size() ? line.art.substr(split) : std::string_view();
    SetColor(kit, 12, 0);
    MoveCursor(kit, row, 1);
    SendText(kit, first);
    SetColor(kit, row == 6 ? 15 : 4, 0);
    MoveCursor(kit, row, line.secondColumn);
    SendText(kit, second);
    ++row;
  }
}

bool IsToday(const PlayerRecord& line, const GameSession& s) {
  return line.lastDate == platform::DateText(*s.kit.bios);
}

int32_t Day(const GameSession& s) { return DayOfMonth(platform::DateText(*s.kit.bios)); }

// The caller's first line of the score file, waited for like every read of it; a file that no
// wait can make readable ends the session.
PlayerFound FindCaller(GameSession& s) {
  const PlayerFind found = FindPlayer(s.files, s.playerKey, KitWaitStep(s.kit));
  if (!found.ok()) EndOnFileFailure(s.kit, found.reason());
  return *found;
}

// Layout N: a notice, then any key.
void Notice(GameSession& s, std::string_view message) {
  DoorKit& kit = s.kit;
  ClearScreen(kit);
  Centered(kit, 12, 14, message);
  Centered(kit, 22, 11, kAnyKey);
  WaitKey(kit);
}

// Layout D: no turns left today.
void NoTurnsToday(GameSession& s) {
  DoorKit& kit = s.kit;
  ClearScreen(kit);
  Centered(kit, 12, 14, "Lo lamento, ya ha jugado todos sus turnos por hoy."_cp);
  Centered(kit, 13, 4, "Por favor, vuelva a intentarlo mañana."_cp);
  Centered(kit, 20, 15, kAnyKey);
  WaitKey(kit);
}

// Layout Q: a question that S (or s) answers yes.
bool Question(GameSession& s, std::string_view first, std::string_view question) {
  DoorKit& kit = s.kit;
  ClearScreen(kit);
  Centered(kit, 10, 14, first);
  Centered(kit, 12, 11, question);
  const std::string key = WaitKey(kit);
  return key == "S" || key == "s";
}

TurnCounts LookUpCaller(GameSession& s) {
  s.round.phase = RoundPhase::Off;
  std::optional<PlayerRecord> line;
  if (!FEXIST(s.files.scoreFile)) {
    const platform::Status<> created = CreateScoreFile(s.files, KitWaitStep(s.kit));
    if (!created) EndOnFileFailure(s.kit, created.reason());
  } else {
    line = FindCaller(s).record;
  }
  return CountTurns(line, platform::DateText(*s.kit.bios), s.config.turnsPerDay, s.month.days, Day(s));
}

int16_t ShowMenu(GameSession& s, const TurnCounts& t) {
  DoorKit& kit = s.kit;
  ClearScreen(kit);
  Centered(kit, 1, 7, "Con nuestro agradecimiento a quienes tradujeron Quorvel al español"_cp);
  DrawLogo(kit);
  Centered(kit, 7, 4, "Edición en español para BBS"_cp);
  SetColor(kit, 14, 0);
  MoveCursor(kit, 20, 25);
  SendText(kit, "    Tiene " + IntText(t.turnsMoreToday) + std::string(" turnos más hoy   "_cp));
  if (t.missedTurns > 0) {
    SetColor(kit, 11, 0);
    MoveCursor(kit, 21, 21);
    SendText(kit, "Tiene " + IntText(t.missedTurns) + " turnos perdidos para compensar");
  }
  if (FEXIST(s.files.leagueConfig)) Centered(kit, 9, 14, "Modo interBBS activado");
  // Kept current while the menu waits, as the status row is.
  ShowMinutesLeftAt(kit, 23, 4, 0, " Tiempo que le queda en línea: "_cp, "  ");
  FlushInput(kit);
  const std::string items[6] = {
      "1) Jugar el turno de hoy", "2) Jugar turnos pasados", "3) Adelantar turnos",
      "4) Instrucciones",         "5) Ver Puntuaciones",     "6) Volver a " + s.config.bbsName,
  };
  int16_t choice = 1;
  ListMenu(kit, " Menú principal "_cp, items, 6, choice, 11, 14, 1, 10, 2, 0);
  return choice;
}

void TodaysTurn(GameSession& s, const TurnCounts& t) {
  if (t.turnsMoreToday == 0) return NoTurnsToday(s);
  // Another node may have played for the same caller since the menu was drawn.
  int32_t usedToday = 0;
  bool play = true;
  if (FEXIST(s.files.scoreFile)) {
    const PlayerFound found = FindCaller(s);
    if (found.record) {
      usedToday = found.record->todayTurns;
      play = !IsToday(*found.record, s) || s.config.turnsPerDay > usedToday;
    }
  }
  if (play) return PlayGame(s);
  NoTurnsToday(s);
}

// What choices 2 and 3 have in common: the caller's line, and today's turns played first. Returns
// the line, or nullopt when a notice has already answered.
std::optional<PlayerRecord> LineForExtraTurns(GameSession& s) {
  const PlayerFound found = FEXIST(s.files.scoreFile) ? FindCaller(s) : PlayerFound{};
  if (!found.record) Notice(s, kPlayTodayFirst);
  return found.record;
}

void PastTurns(GameSession& s, const TurnCounts& t) {
  const auto line = LineForExtraTurns(s);
  if (!line) return;
  if (t.missedTurns <= 0) return Notice(s, kNothingToMakeUp);
  if (!IsToday(*line, s) || t.turnsMoreToday > 0) return Notice(s, kPlayTodayFirst);
  const int32_t owed = Day(s) * s.config.turnsPerDay - line->monthTurns;
  if (owed <= 0) return Notice(s, kNothingToMakeUp);
  if (Question(s, "Le quedan  " + IntText(owed) + " turnos por compensar este mes.",
               "¿Le gustaría compensar uno ahora? (S)í o (N)o"_cp)) {
    PlayGame(s);
  }
}

void AdvanceTurns(GameSession& s, const TurnCounts& t) {
  const auto line = LineForExtraTurns(s);
  if (!line) return;
  const int32_t left = s.config.turnsPerDay * s.month.days - line->monthTurns;
  if (left < 1) return Notice(s, "Ya ha jugado todos los turnos de este mes.");
  if (!IsToday(*line, s) || t.turnsMoreToday > 0) return Notice(s, kPlayTodayFirst);
  const int32_t owed = Day(s) * s.config.turnsPerDay - line->monthTurns;
  if (owed > 0)
    return Notice(s, "Debe jugar todos los turnos de hoy y los perdidos antes de adelantar turnos.");
  if (Question(s, "Le quedan " + IntText(left) + " turnos este mes.",
               "¿Quire jugar uno ahora? (S)í o (N)o"_cp)) {
    PlayGame(s);
  }
}

void Instructions(GameSession& s) {
  DoorKit& kit = s.kit;
  ClearScreen(kit);
  SetColor(kit, 11, 0);
  ShowFileRaw(kit, s.files.instructions, 1);
  // Once the text reaches row 22 the prompt goes where the text's last line end left the cursor:
  // a text that has scrolled stands lower on a caller's terminal, which scrolls at its own last
  // row rather than at the window's, and only that line is below the text on both screens.
  if (CursorRow(kit) < 22) MoveCursor(kit, 22, 1);
  SendText(kit, CenterText(kit, kAnyKey));
  WaitKey(kit);
}

// The top ten and, when they exist, the league's bulletins, each followed by a key. The prompt
// after the top ten is centred from the menu's scores and at column 24 on the way out.
void Bulletins(GameSession& s, bool leaving) {
  DoorKit& kit = s.kit;
  std::string base = s.files.topTenAnsi;
  base.resize(base.size() - 4);  // without ".ANS": the kit picks .ANS or .ASC by the emulation
  ClearScreen(kit);
  std::string pressed;
  ShowScreen(kit, base, "A", pressed, 1);
  SetColor(kit, 14, 0);
  if (leaving) {
    MoveCursor(kit, 22, 24);
    SendText(kit, kAnyKey);
  } else {
    MoveCursor(kit, 22, 1);
    SendText(kit, CenterText(kit, kAnyKey));
  }
  WaitKey(kit);
  for (const std::string* bulletin : {&s.files.leagueBulletin, &s.files.hallOfFame}) {
    if (!FEXIST(*bulletin)) continue;
    ShowFileRaw(kit, *bulletin, 0);
    WaitKey(kit);
  }
}

void Scores(GameSession& s) {
  if (FEXIST(s.files.topTenAnsi)) return Bulletins(s, false);
  DoorKit& kit = s.kit;
  ClearScreen(kit);
  SetColor(kit, 14, 0);
  MoveCursor(kit, 22, 24);
  SendText(kit, kAnyKey);
  WaitKey(kit);
}

[[noreturn]] void ReturnToBbs(GameSession& s) {
  if (FEXIST(s.files.topTenAnsi)) Bulletins(s, true);
  ClearScreen(s.kit);
  ExitDoor(s.kit);
}

// One pass of the loop: the look-up, the menu and the chosen action.
void MenuRound(GameSession& s) {
  const TurnCounts t = LookUpCaller(s);
  SetWatchActivity(s.kit, kAtMenu);
  const int16_t choice = ShowMenu(s, t);
  SetWatchActivity(s.kit, kActivities[std::clamp<int16_t>(choice, 0, 6)]);
  switch (choice) {
    case 1:
      return TodaysTurn(s, t);
    case 2:
      return PastTurns(s, t);
    case 3:
      return AdvanceTurns(s, t);
    case 4:
      return Instructions(s);
    case 5:
      return Scores(s);
    default:
      ReturnToBbs(s);
  }
}

}  // namespace

TurnCounts CountTurns(const std::optional<PlayerRecord>& line, std::string_view today, int32_t turnsPerDay,
                      int32_t daysInMonth, int32_t day) {
  TurnCounts t;
  if (line) {
    t.monthTurns = line->monthTurns;
    const int32_t remaining = daysInMonth * turnsPerDay - t.monthTurns;
    const int32_t cap = remaining < turnsPerDay ? turnsPerDay - remaining : 0;
    t.usedToday = line->lastDate == today ? std::max(cap, line->todayTurns) : cap;
  }
  t.turnsMoreToday = std::max(0, turnsPerDay - t.usedToday);
  t.missedTurns = day * turnsPerDay - t.monthTurns;
  if (turnsPerDay > t.usedToday) t.missedTurns -= turnsPerDay - t.usedToday;
  return t;
}

void RunMainMenu(GameSession& s) {
  s.lookUpRunning = true;
  for (;;) {
    try {
      MenuRound(s);
    } catch (const ChatToLookUp&) {
      // The sysop's chat ended outside a puzzle: back to the look-up, which redraws the menu.
    }
  }
}

}  // namespace game
