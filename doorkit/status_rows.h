// The status rows below the text window: written straight into video memory in the status
// attribute and never sent to the caller.
#pragma once

#include <string_view>

#include "doorkit/kit_state.h"

namespace doorkit {

inline constexpr int kStatusRow = 25;

// s at row, column of the local screen in the status attribute.
void StatusWrite(DoorKit& kit, std::string_view s, int row, int column);
// The rows cleared and the name and connection drawn on them (when the status rows are on).
void DrawStatusRows(DoorKit& kit);
// Row 25 blanked and s centred on it, in the status attribute (even with the status rows off).
void StatusMessage(DoorKit& kit, std::string_view s);
void ClearStatusArea(DoorKit& kit);

}  // namespace doorkit
