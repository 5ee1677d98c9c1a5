// The game's own local function keys: F1 back to the BBS, F2 hang up, F10 the sysop's chat. The
// kit takes them from the sysop's console only and hands them here as events.
#pragma once

#include <cstdint>

namespace game {

struct GameSession;

enum FunctionKey : uint8_t { kF1 = 59, kF2 = 60, kF10 = 68 };

// The handler of a trapped key (by scan code). F1 and F2 end the session and never return; F10 is
// the game's sysop chat (game/chat.h), which returns into a puzzle or leaves for the look-up.
void OnTrappedKey(GameSession& s, uint8_t scan);

}  // namespace game
