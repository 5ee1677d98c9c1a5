// The door's start-up: the command line, the drop file, the kit, the caller's name; then the game.
#pragma once

#include <string>
#include <string_view>

#include "common/game_files.h"
#include "common/month_table.h"
#include "common/score_file.h"
#include "doorkit/kit_state.h"
#include "doorkit/platform/cp437.h"
#include "game/round_state.h"
#include "game/session_info.h"

namespace game {

// The game builds on the files and forms it shares with the league.
using namespace ::common;

// The prompt under every screen that waits for any key.
inline constexpr std::string_view kAnyKey = "Déle a cualquier tecla para sequir"_cp;

struct GameSession {
  SessionInfo info;
  std::string playerKey;       // the caller's name as the score file knows it
  std::string multitaskerTag;  // six characters on the status row
  GameFiles files;             // the game's files: the program's directory unless set beforehand
  GameConfig config;
  MonthInfo month;             // this month's name and days
  RoundState round;            // the puzzle being played (the sysop's chat returns into it)
  bool lookUpRunning = false;  // the menu loop runs: the sysop's chat goes back to its look-up
  doorkit::DoorKit kit;
};

// Runs a whole session from the command-line tail; returns the exit status (always 0).
int RunDoor(GameSession& session, std::string_view commandTail);

// The multitasker's tag for the status row: this platform has none of the three the game knows.
std::string DetectMultitasker();

}  // namespace game
