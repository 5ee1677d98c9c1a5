#include "game/month_check.h"

#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/cp437.h"
#include "game/file_failure.h"
#include "game/game_wait.h"

namespace game {

using namespace doorkit;

MonthCheck CheckMonth(DoorKit& kit, const GameFiles& files) {
  const std::string today = platform::DateText(*kit.bios);
  MonthCheckResult result = RollOverMonth(files, today, RollOverFor::Game, KitWaitStep(kit), [&kit] {
    ClearScreen(kit);
    MoveCursor(kit, 12, 1);
    SetColor(kit, 11, 1);
    SendText(kit, CenterText(kit, "Parece que es el primero en jugar este mes. Reseteando ficheros...."_cp));
  });
  if (!result.ok()) EndOnFileFailure(kit, result.reason());
  // The closed month's file is let go of with the message on the screen, before the pause.
  result->oldScores.reset();
  // The pause comes after the lock is given back: other nodes need not wait through it.
  if (result->outcome != MonthOutcome::FirstStart) PauseTicks(kit, kMonthCheckPauseTicks);
  return *result;
}

}  // namespace game
