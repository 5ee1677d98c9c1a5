// Reading and writing the league's record files: node score files, hall-of-fame files, league
// score lists and histories. Most of them come from other nodes, so they are outside input: a
// reader never trusts their lines.
//
// One record a line. A line that is too long, holds too few items or a number item that is no
// 32-bit number is left out, and the log names it (the file and the line number, never the
// line's own bytes; the first few of a file, then their count), so that one damaged file neither
// stops every later run nor reaches a bulletin nor fills the disk with log. Control bytes (ESC
// above all) in a text become blanks: a name from another node can never act on a caller's
// terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/platform/files.h"
#include "league/directory_listing.h"
#include "league/league_files.h"
#include "league/run_context.h"
#include "league/run_files.h"

namespace league {

// A record line longer than this is damage: no node writes one (a record is under 200 bytes).
inline constexpr std::size_t kMaxRecordLine = 1024;

// text with every control byte (0-31, 127) replaced by a blank.
std::string WithoutControls(std::string_view text);

struct ScoreFile {
  std::vector<std::string> settings;  // the leading setting lines' texts (missing ones empty)
  std::vector<ScoreRecord> records;
};

// A league file open for reading. It is opened at its step (OpenRecordFile sets LOC and File
// Accessed) and read at the step that reads it, which may have set a later LOC by then: a failure
// of the open and one of the read are logged each under its own step.
struct RecordFile {
  platform::File file;
  std::string path;
};

// Opens an existing league file at step loc. Only a regular file under the name is opened: a
// symbolic link there is not followed. A missing file fails with "File not found", anything else
// than a regular file with "Path/File access error".
RecordFile OpenRecordFile(RunContext& run, int loc, std::string_view path);

// Reads an open file: its first settingLines lines as one text each (a node score file has two:
// turns per day, minutes per game), then one ScoreRecord a line. Blank lines are passed over.
ScoreFile ReadScoreFile(RunContext& run, RecordFile& file, int settingLines = 0);
std::vector<ScoreRecord> ReadScoreRecords(RunContext& run, RecordFile& file);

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
ScoreLines ReadScoreLines(RunContext& run, RecordFile& file, int settingLines);
std::vector<HofRecord> ReadHofRecords(RunContext& run, RecordFile& file);

// The length of a file that another node sent, when a regular file is at path to be taken (-1
// when one is there that cannot be opened: the step that reads it reports that); nullopt when
// nothing is there, and when something else is (a symbolic link, a FIFO, a directory): that is
// logged and left where it is.
std::optional<int64_t> ReceivedLength(RunContext& run, std::string_view path);

// Tries n = 99, 98, ... 1 on pathOf(n), among the received files there (ReceivedLength): the first
// one is chosen, every one with a lower number is deleted. nullopt when none is there.
std::optional<std::string> SelectReceived(RunContext& run, const std::function<std::string(int)>& pathOf,
                                          EmptyCandidates empty);
// The same among the names nameOf(n) of one listing of their directory, each taken as
// ReceivedLength takes it; the files it deletes leave the listing.
std::optional<std::string> SelectReceived(RunContext& run, DirectoryListing& listing,
                                          const std::function<std::string(int)>& nameOf,
                                          EmptyCandidates empty);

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

// The records a file gave that were left out, logged: the first kLoggedLeftOut each with a line
// of its own, then, at Finish, one line with how many there were in all. A file of damage so
// costs the log a few lines, not one a damaged line.
inline constexpr int kLoggedLeftOut = 5;
struct LeftOutLog {
  RunContext& run;
  std::string path;
  int count = 0;
};
// Whether the next one left out gets its own line (the caller need not make it otherwise).
bool WillLog(const LeftOutLog& log);
void NoteLeftOut(LeftOutLog& log, std::string_view line);
void FinishLeftOut(LeftOutLog& log);

// ---- The run's writes -------------------------------------------------------------------------
// Each is the file operation of run_files.h followed by the point "replaced NAME", "appended
// NAME", "deleted NAME" (NAME the file's name without its directory), where a test can stop the
// run as a kill between two writes would.

void Replace(RunContext& run, std::string_view path, std::string_view contents);
void Append(RunContext& run, std::string_view path, std::string_view bytes);
void Delete(RunContext& run, std::string_view path);
// A batch of replacements (run_files.h) whose steps are points of the run: "written NAME" for
// each temporary file, "synced DIR" for the sync, "replaced NAME" for each rename. A run killed
// before a rename leaves that file's temporary, which the next run sweeps.
ReplacementBatch BatchOf(RunContext& run);
// Gives from the name of to in one rename ("renamed NAME" after it, NAME from's).
void RenameOver(RunContext& run, std::string_view from, std::string_view to);
// The point "verb NAME" for path.
void PointAfter(RunContext& run, std::string_view verb, std::string_view path);

}  // namespace league
