// Reading and writing the league's record files: node score files, hall-of-fame files, league
// score lists and histories. Most of them come from other nodes, so they are outside input: a
// reader never trusts their lines.
//
// One record a line. A line that is too long, holds too few items or a number item that is no
// 32-bit number is left out, and the log gets one line for it (with the file and the line
// number, never the line's own bytes), so that one damaged file neither stops every later run nor
// reaches a bulletin. Control bytes (ESC above all) in a text become blanks: a name from another
// node can never act on a caller's terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "league/league_files.h"
#include "league/run_context.h"

namespace league {

// A record line longer than this is damage: no node writes one (a record is under 200 bytes).
inline constexpr std::size_t kMaxRecordLine = 1024;

// text with every control byte (0-31, 127) replaced by a blank.
std::string WithoutControls(std::string_view text);

struct ScoreFile {
  std::vector<std::string> settings;  // the leading setting lines' texts (missing ones empty)
  std::vector<ScoreRecord> records;
};

// Reads an existing file (a missing one fails with "File not found"): its first settingLines
// lines as one text each (a node score file has two: turns per day, minutes per game), then one
// ScoreRecord a line. Blank lines are passed over.
ScoreFile ReadScoreFile(RunContext& run, std::string_view path, int settingLines = 0);
std::vector<ScoreRecord> ReadScoreRecords(RunContext& run, std::string_view path);

// The records of a score file kept as their lines in the written form, one after another in one
// text, with each one's score: what a ranking needs to write a large file in a new order.
struct ScoreLines {
  struct Line {
    int32_t score = 0;
    uint32_t length = 0;
    uint64_t offset = 0;
  };
  std::string bytes;
  std::vector<Line> lines;
  std::string_view LineAt(std::size_t i) const {
    return std::string_view(bytes).substr(lines[i].offset, lines[i].length);
  }
};
// As ReadScoreFile (the setting lines skipped), each record's line as ScoreRecordLine writes it.
ScoreLines ReadScoreLines(RunContext& run, std::string_view path, int settingLines);
std::vector<HofRecord> ReadHofRecords(RunContext& run, std::string_view path);

// The lines of records, in order; with minScore, only those scoring more than it.
std::string ScoreRecordsText(const std::vector<ScoreRecord>& records);
std::string ScoreRecordsAbove(const std::vector<ScoreRecord>& records, int32_t minScore);
// The records at the places order gives, those scoring more than minScore.
std::string ScoreRecordsInOrder(const std::vector<ScoreRecord>& records, const std::vector<uint32_t>& order,
                                int32_t minScore);
std::string HofRecordsText(const std::vector<HofRecord>& records);
// A node score file's two setting lines.
std::string SettingsText(std::string_view turnsPerDay, std::string_view minutesPerGame);

// One line for the log: the date, the time and the text, CR LF.
void LogLine(RunContext& run, std::string_view text);

}  // namespace league
