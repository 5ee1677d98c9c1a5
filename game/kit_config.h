// The texts and options the game hands the terminal kit.
#pragma once

#include <string_view>

#include "doorkit/kit_state.h"
#include "game/session_info.h"

namespace game {

// The kit's texts with the game's values; the texts that name the caller use info.userName
// (already title-cased), and the row-24 status text ends with the multitasker tag.
doorkit::KitTexts GameKitTexts(const SessionInfo& info, std::string_view multitaskerTag);

// The kit's options with the game's values (the kit's chat is blocked right after InitDoor).
doorkit::KitOptions GameKitOptions();

}  // namespace game
