// OUTBOUND: the node's month scores packed into its league score file and mailed up the tree.
#pragma once

#include "league/run_context.h"

namespace league {

// Runs after the start-up; returns at its end, so that BOTH goes on with RunInbound.
void RunOutbound(RunContext& run);

}  // namespace league
