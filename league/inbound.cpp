#include "league/inbound.h"

namespace league {

// The processing comes with the league's inbound half; until then a run ends here.
void RunInbound(RunContext& run) { (void)run; }

}  // namespace league
