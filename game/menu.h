// The game's home: the caller's turns worked out from the score file, the main menu, and its six
// choices. Every choice but the last comes back here through the player look-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/score_file.h"
#include "game/session.h"

namespace game {

// The game builds on the files and forms it shares with the league.
using namespace ::common;

// What the menu knows of the caller's turns.
struct TurnCounts {
  int32_t usedToday = 0;       // turns counted as used today
  int32_t monthTurns = 0;      // from the caller's line, 0 without one
  int32_t turnsMoreToday = 0;  // turns per day − usedToday, never below 0
  int32_t missedTurns = 0;     // past days' turns still to make up (may be 0 or negative)
};

// The turns from the caller's first line in the score file (none for a new caller) on day `day`
// of a month of `daysInMonth` days, with `turnsPerDay` turns a day; `today` is "MM-DD-YYYY".
TurnCounts CountTurns(const std::optional<PlayerRecord>& line, std::string_view today, int32_t turnsPerDay,
                      int32_t daysInMonth, int32_t day);

// The menu loop: the player look-up, the menu, the chosen action, again; choice 6 ends the
// session. Never returns.
[[noreturn]] void RunMainMenu(GameSession& session);

}  // namespace game
