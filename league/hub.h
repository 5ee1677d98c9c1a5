// A regional hub's forwarding at the end of INBOUND: the league score list and the hall-of-fame
// history that its hub sent (copied into the league directory by INBOUND) go on to each of its
// downlinks, one file attach per downlink and kind. On the coordinator, which sends down in
// OUTBOUND, it only removes the league score list.
//
// Each downlink's files are replaced whole each run ("QQ" sequence code ".DAT" and "QHOF" code
// ".DAT" in the league directory): a copy the mailer did not remove is sent again as it is, never
// with the new history added after the old. Every downlink's files go to the disk together, and
// only then are the messages stored; when the NET directory has no room for all of them (the
// mailer has not sent the earlier ones), the run stops with "Too many files" before the first.
//
// What the hub received is deleted only once every downlink's message is stored, and the league
// directory's copies after that: a run stopped anywhere before leaves the received files, and the
// next run does the whole of INBOUND from them again (a downlink served before the stop gets the
// same files once more); a run stopped after leaves only copies, which the next run removes.
// Only what came in this run is passed on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "league/run_context.h"

namespace league {

// scoreSource and hofSource: the sources INBOUND used for the bulletins ("" for none: nothing of
// that kind came); received: the files they were copied from, deleted at the end.
void RunHubForwarding(RunContext& run, std::string_view hofSource, std::string_view scoreSource,
                      const std::vector<std::string>& received);

}  // namespace league
