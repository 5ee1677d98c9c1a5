// Short pauses counted in BIOS timer ticks (about 18.2 a second).
#pragma once

#include "doorkit/platform/bios_clock.h"

// Returns after n changes of the tick count (n < 0 counts as -n, 0 returns at once), sleeping
// until each next tick rather than spinning. The count falling back to 0 at midnight is a change
// like any other, and so is a jump of the clock, so the wait always ends.
void WaitTicks(platform::BiosClock& clock, int n);
