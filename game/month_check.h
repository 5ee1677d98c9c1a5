// The month's check at start-up, as the caller and the sysop see it: the roll-over of the data
// files (game/month_rollover.h) with the game's message and pause.
#pragma once

#include "common/game_files.h"
#include "common/month_rollover.h"
#include "doorkit/kit_state.h"

namespace game {

// The game builds on the files and forms it shares with the league.
using namespace ::common;

inline constexpr int kMonthCheckPauseTicks = 18;

// Takes today's date from the kit's clock. In a new month: the screen cleared and, on row 12 in
// light cyan on blue, centred, "Parece que es el primero en jugar este mes. Reseteando
// ficheros...." while the files are reset; league mode (IBBS.CFG present) also writes
// lasthigh.net. Afterwards, unless this was the first start ever, a pause of 18 ticks. Waits for
// busy files with KitWaitStep; a file no wait can cure ends the session (EndOnFileFailure). Returns
// what was done.
MonthCheck CheckMonth(doorkit::DoorKit& kit, const GameFiles& files);

}  // namespace game
