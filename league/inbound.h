// INBOUND: what the hub sent, turned into the game's two league bulletins.
#pragma once

#include "league/run_context.h"

namespace league {

// Runs after the start-up (or after RunOutbound for BOTH).
void RunInbound(RunContext& run);

}  // namespace league
