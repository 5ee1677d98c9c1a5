#include "game/file_failure.h"

#include "doorkit/input.h"
#include "doorkit/kit_setup.h"
#include "doorkit/output.h"
#include "doorkit/platform/cp437.h"
#include "game/session.h"

namespace game {

using namespace doorkit;

void EndOnFileFailure(DoorKit& kit, std::string_view reason) {
  ClearScreen(kit);
  SetColor(kit, 12, 0);
  MoveCursor(kit, 10, 1);
  SendText(kit, CenterText(kit, "Quorvel no puede usar sus ficheros:"_cp));
  SetColor(kit, 15, 0);
  MoveCursor(kit, 12, 1);
  SendText(kit, CenterText(kit, reason));
  SetColor(kit, 14, 0);
  MoveCursor(kit, 14, 1);
  SendText(kit, CenterText(kit, "Por favor, avise al sysop."_cp));
  SetColor(kit, 11, 0);
  MoveCursor(kit, 22, 1);
  SendText(kit, CenterText(kit, kAnyKey));
  WaitKey(kit);
  ExitDoor(kit);
}

}  // namespace game
