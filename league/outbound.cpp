#include "league/outbound.h"

namespace league {

// The processing comes with the league's outbound half; until then a run ends here.
void RunOutbound(RunContext& run) { (void)run; }

}  // namespace league
