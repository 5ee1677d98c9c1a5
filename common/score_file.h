// The score file qqorv.sco.
//
// The score file is text in the data-file line form (common/data_line.h), one record a line:
//
//   "Last Month",0,<last month's best total>,0,"<last month's winner>"    line 1
//   "All Time",0,<best monthly total ever>,0,"<its holder>"               line 2
//   "<name>",<monthScore>,<todayTurns>,<monthTurns>,"<MM-DD-YYYY>"        one per player
//
// A new file holds only the two headers, each with 0 and "Nadie aún". Lines 1 and 2 are the
// headers by their place, whatever they hold.
//
// Damaged files (what no program of ours writes, but an editor, a full disk or a crash of another
// program may leave): a line is readable when it holds at least five items and items 2 to 4 are
// whole 32-bit numbers; anything else (fewer items, a non-number, a line longer than kMaxScoreLine)
// is a damaged line. A readable line's numbers read as 0 where they are below 0 (no total or count
// of the game is). Every reader and the rewrite share kMaxScoreLine: a line within it is the same
// line to all of them, and a longer one is nobody's and is copied as it stands. Readers skip
// damaged lines and go on with the next; a header line that is damaged or missing reads as a fresh
// header; a rewrite copies a damaged line byte for byte (a long one in bounded pieces) and writes a
// missing header line fresh. Nothing is ever dropped silently except by the month's roll-over,
// which by design keeps only the headers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/data_lock.h"
#include "common/game_files.h"
#include "common/top_ten_ranker.h"
#include "common/wait_unlocked.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/outcome.h"

namespace common {

inline constexpr std::string_view kLastMonthTitle = "Last Month";
inline constexpr std::string_view kAllTimeTitle = "All Time";
inline constexpr std::string_view kNobody = "Nadie aún"_cp;
// The longest line, without its line end, that is a line of the file. No line the programs write
// comes near it; a longer one is damage and is never held whole.
inline constexpr std::size_t kMaxScoreLine = 4096;

struct PlayerRecord {
  std::string name;        // the player's key; on a header line its title
  int32_t monthScore = 0;  // header lines: 0
  int32_t todayTurns = 0;  // header lines: the best total
  int32_t monthTurns = 0;  // header lines: 0
  std::string lastDate;    // MM-DD-YYYY; header lines: the holder's name
};

bool operator==(const PlayerRecord& a, const PlayerRecord& b);

// One line (without its line end) as a record; nullopt when it is damaged.
std::optional<PlayerRecord> ParseScoreLine(std::string_view line);

// A readable line's fields without copies: the texts point into the line (or, for a line not in
// the strict form, into the scratch record it was read into). Valid while both live.
struct ScoreView {
  std::string_view name;
  int32_t monthScore = 0;
  int32_t todayTurns = 0;
  int32_t monthTurns = 0;
  std::string_view lastDate;
};

// ParseScoreLine's answer as a view: a line in the strict form is read in one scan without
// splitting it, any other goes through the forgiving reader into scratch. False when damaged.
bool ViewScoreLine(std::string_view line, ScoreView& view, PlayerRecord& scratch);
// The name and month score that a line in the strict form begins with, "name",score, as every
// reader takes them (a score below 0 counts as 0), read no further than that: any line that begins
// so is either damaged or holds this name and score, whatever follows. False for a line that does
// not begin so (it may still be readable, but only the whole line says what it holds). line is one
// line as the file's line reader gives it, without its end: it holds no CR or LF.
bool StrictScorePrefix(std::string_view line, std::string_view& name, int32_t& monthScore);
PlayerRecord RecordOf(const ScoreView& view);
// The record as one line in the strict form, CR LF included.
std::string ScoreLineText(const PlayerRecord& record);
// A header line's record: title, 0, best, 0, holder.
PlayerRecord HeaderRecord(std::string_view title, int32_t best, std::string_view holder);
// Header line 1 or 2 of a new score file.
PlayerRecord FreshHeader(int line);

struct ScoreLine {
  int number = 0;                     // from 1; lines 1 and 2 are the headers
  const ScoreView* record = nullptr;  // null for a damaged line; valid during the visit
  std::string_view text;              // the line as read, cut to kMaxScoreLine; valid during the visit
};

// What a scan of the score file may leave out, and what it leaves open.
struct ScoreScan {
  // When set, a player line (after the headers) whose score by its first two items alone
  // (StrictScorePrefix) is at most this is not visited.
  std::function<int32_t()> floor;
  // When set, the file is handed here at the end of the scan, still open with its lock.
  platform::File* keepOpen = nullptr;
};

// Reads the score file at path in file order, handing each line to visit until it returns false.
// The file is opened with share (readers share; the roll-over and rewrites take it exclusively),
// waiting with step while another program holds it. A failure is Missing (no file: visit never
// runs) or Failed (the file cannot be opened or read).
platform::OpenResult ScanScoreFile(std::string_view path, platform::Share share, const WaitStep& step,
                                   const std::function<bool(const ScoreLine&)>& visit,
                                   const ScoreScan& scan = {});

struct PlayerFound {
  bool noScoreFile = false;
  std::optional<PlayerRecord> record;  // the first readable line with the name
};

using PlayerFind = platform::Result<PlayerFound>;

// The first readable line, headers included, whose name equals key exactly.
PlayerFind FindPlayer(const GameFiles& files, std::string_view key, const WaitStep& step);

// Writes a new score file with the two "Nadie aún" headers unless one exists by then (another node
// may have made it, and players may already be in it). Takes the data lock itself.
platform::Status<> CreateScoreFile(const GameFiles& files, const WaitStep& step);

struct ScoreEdit {
  // Runs on each readable line after the headers, in file order; returns true when it changed the
  // record, which is then written in the strict form. Unchanged lines are copied as read.
  std::function<bool(PlayerRecord&)> player;
  // Records written after the last line.
  std::vector<PlayerRecord> append;
  // When set, player runs only on the lines of this name: the others are matched on their bytes
  // and copied without being taken apart.
  std::optional<std::string> onlyName;
  // Asked after the last line (after append) for one more record to write, e.g. a caller whose
  // line the pass did not meet.
  std::function<std::optional<PlayerRecord>()> appendLast;
};

// How a rewrite ends, and who sees its lines.
struct RewriteOptions {
  // How far the new file goes to the disk before the call returns.
  platform::Sync sync = platform::Sync::Full;
  // When set, the old file is handed here still open, so that the rename frees none of its
  // blocks: they are freed when the caller closes it, after giving the lock back.
  platform::File* keepOld = nullptr;
  // When set, the new file is handed here written and with its sync to the disk begun but not
  // renamed yet: the caller does what it can meanwhile and then commits it (with sync), still
  // under the lock.
  platform::Replacement* uncommitted = nullptr;
  // When set, ranks every line of the new file in order as it is written, so that the bulletins
  // need no pass of their own. A player line whose score, by its first two items alone
  // (StrictScorePrefix), is at most the ranker's floor (RankFloor) and which is not the edited
  // name's is copied without being read further, and the ranker does not see it.
  TopTenRanker* ranker = nullptr;
};

// Rewrites the score file through a temporary file renamed over it, in one pass: line order and
// every unchanged or damaged line are kept byte for byte, missing header lines are written fresh,
// and a missing file is created with fresh headers. Requires the data lock (held across the
// caller's whole read-and-rewrite).
platform::Status<> RewriteScoreFile(const GameFiles& files, const DataLock& lock, const ScoreEdit& edit,
                                    const WaitStep& step, const RewriteOptions& options = {});

}  // namespace common
