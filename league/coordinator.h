// The league coordinator (node "001"), the root of the tree: after its OUTBOUND has merged every
// node below it into its node score file, it ranks the league into the league score list, mails
// each downlink its copy, and on day 4 of a month adds last month's league winner to the
// hall-of-fame history and mails the history down. The node hall-of-fame file is deleted last, and
// a month already in the history is not entered again: a day-4 run stopped anywhere and run
// again leaves the history as one run would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "league/league_files.h"
#include "league/run_context.h"

namespace league {

// The places of the scores ranked: highest score first, records with equal scores in their
// order (a stable sort).
std::vector<uint32_t> RankOrder(const std::vector<int32_t>& scores);
// The records themselves in that order.
void RankScores(std::vector<ScoreRecord>& records);

// The history entry's period: the month before month/year ("02", "1997" gives "1/1997"; "01"
// gives "12/1996").
std::string PreviousPeriod(std::string_view month, std::string_view year);

// The best of the node hall-of-fame file's records: strictly greater wins, so the first of equal
// scores; from a single-blank record of score 0.
ScoreRecord BestOfMonth(const std::vector<ScoreRecord>& records);

// The coordinator's part of OUTBOUND; returns at its end (BOTH goes on with INBOUND).
void RunCoordinator(RunContext& run);

}  // namespace league
