#include "doorkit/status_rows.h"

#include <cstdint>
#include <string>

namespace doorkit {

namespace {

uint8_t StatusAttr(DoorKit& kit) { return static_cast<uint8_t>(kit.options.statusAttribute & 0xFF); }

}  // namespace

void StatusWrite(DoorKit& kit, std::string_view s, int row, int column) {
  platform::FastScreenWrite(kit.video, s, row, column, StatusAttr(kit));
}

void DrawStatusRows(DoorKit& kit) {
  if (!kit.options.drawStatusRows) return;
  ClearStatusArea(kit);
  StatusWrite(kit, kit.texts.statusName, kStatusRow, 2);
  StatusWrite(kit, kit.localMode ? kit.texts.localStatus : kit.texts.connectionStatus, kStatusRow,
              kit.options.connectionColumn);
  if (kit.screenLength < 24) StatusWrite(kit, kit.texts.statusRow24, 24, 1);
}

void StatusMessage(DoorKit& kit, std::string_view s) {
  StatusWrite(kit, std::string(80, ' '), kStatusRow, 1);
  const int column = (80 - static_cast<int>(s.size())) / 2;
  StatusWrite(kit, s, kStatusRow, column < 1 ? 1 : column);
}

void ClearStatusArea(DoorKit& kit) {
  if (!kit.options.drawStatusRows) return;
  for (int row = kit.screenLength + 1; row <= 25; ++row) StatusWrite(kit, std::string(80, ' '), row, 1);
}

}  // namespace doorkit
