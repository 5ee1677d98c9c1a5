// The PC's eight colours against the terminal's: the PC numbers them blue 1, green 2, red 4, a
// terminal's SGR codes red 1, green 2, blue 4. Swapping the blue and red bits is its own inverse,
// so the one table maps either way.
#pragma once

#include <array>

namespace platform {

inline constexpr std::array<int, 8> kPcAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace platform
