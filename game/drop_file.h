// The BBS drop-file reader: recognises the format by the file's name and fills SessionInfo.
#pragma once

#include <string_view>

#include "game/session_info.h"

namespace game {

// The format that the upper-cased path names (the last matching rule decides), or Unset.
DropKind RecognizeDropFile(std::string_view upperPath);

// Reads info.dropPath (which FEXIST has found) into info; false when its name matches no format.
bool ReadDropFile(SessionInfo& info);

}  // namespace game
