#include "game/file_failure.h"

#include "doorkit/input.h"
#include "doorkit/kit_setup.h"
#include "doorkit/node_log.h"
#include "doorkit/output.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/platform/file_failure.h"
#include "game/session.h"

namespace game {

using namespace doorkit;

namespace {

void CentredRow(DoorKit& kit, int16_t row, int16_t fg, std::string_view text) {
  SetColor(kit, fg, 0);
  MoveCursor(kit, row, 1);
  SendText(kit, CenterText(kit, text));
}

}  // namespace

void EndOnFileFailure(DoorKit& kit, std::string_view reason) {
  LogFault(kit, platform::LoggedFileNames(reason));
  NoteEnding(kit, "ended on the fault above");
  ClearScreen(kit);
  CentredRow(kit, 10, 12, "Quorvel no puede usar sus ficheros:"_cp);
  CentredRow(kit, 12, 15, platform::ShownFileNames(reason));
  CentredRow(kit, 14, 14, "Por favor, avise al sysop."_cp);
  CentredRow(kit, 22, 11, kAnyKey);
  WaitKey(kit);
  ExitDoor(kit);
}

}  // namespace game
