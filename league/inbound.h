// INBOUND: what the hub sent, turned into the game's two league bulletins, qorvibbs.ANS (the
// league's scores) and IBBSHOF.ANS (the hall of fame), in the program directory.
//
// Sources: on the coordinator its own league score list and history; elsewhere the newest
// received list ("QQ" n code ".DAT", older ones deleted) and the received history ("QHOF" code
// ".DAT"), which a hub first copies into its league directory for the forwarding (hub.h). A
// bulletin is rebuilt whole when its source exists, and replaced through a renamed temporary file
// so that a caller never reads half of one; otherwise the old one stays.
//
// Bulletin lines are ANSI text, CR LF, no quotes. A hall-of-fame line:
//   ESC[32m period(8) ESC[3?m name(16) ESC[33m score(10) ESC[35m BBS(22) ESC[31m location(20)
// a score line:
//   ESC[32m place(4)  ESC[3?m name(16) ESC[33m score(10) ESC[35m BBS(24) ESC[31m location(23)
// texts cut to their width and padded with blanks; the score right-aligned in 9 with one leading
// blank when not negative, then a blank; the name cyan (36) for a player of this node's BBS,
// red (31) otherwise. A record whose period or score does not fit its column is left out with a
// log line (the run goes on), and so is every place after 9999.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/league_files.h"
#include "league/run_context.h"

namespace league {

inline constexpr int kLastPlace = 9999;

// "13:05:09" gives "1:05:09 PM", "12:00:00" "12:00:00 PM", "00:30:00" "0:30:00 AM".
std::string BulletinTimeText(std::string_view timeText);

// The score column: nullopt when the score's text is longer than 9 characters.
std::optional<std::string> ScoreColumn(int32_t score);

// A line without its CR LF; nullopt when the record does not fit (see above).
std::optional<std::string> HofBulletinLine(const HofRecord& record, std::string_view ownBbsName);
std::optional<std::string> ScoreBulletinLine(int place, const ScoreRecord& record,
                                             std::string_view ownBbsName);

// The whole bulletins (records scoring 0 left out). Records that do not fit are left out and
// handed to leftOut (may be empty) with their number in the list, from 1.
using LeftOutRecord = std::function<void(std::size_t number, std::string_view why)>;
std::string HofBulletin(const std::vector<HofRecord>& records, std::string_view ownBbsName,
                        const LeftOutRecord& leftOut = {});
std::string ScoreBulletin(const std::vector<ScoreRecord>& records, std::string_view ownBbsName,
                          std::string_view dateText, std::string_view timeText,
                          const LeftOutRecord& leftOut = {});

// Runs after the start-up (or after RunOutbound for BOTH); on a hub it goes on with the
// forwarding.
void RunInbound(RunContext& run);

}  // namespace league
