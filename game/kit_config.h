// The texts and options the game hands the terminal kit.
#pragma once

#include <string_view>

#include "doorkit/kit_state.h"
#include "game/session_info.h"

namespace game {

// The 37 texts with the game's values; the texts that name the caller use info.userName (already
// title-cased), and text 24 ends with the multitasker tag.
doorkit::KitTexts GameKitTexts(const SessionInfo& info, std::string_view multitaskerTag);

// The 20 options with the game's values.
doorkit::KitOptions GameKitOptions();

}  // namespace game
