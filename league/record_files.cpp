#include "league/record_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "common/data_line.h"
#include "doorkit/platform/line_reader.h"
#include "league/error_log.h"
#include "league/run_files.h"

namespace league {

namespace {

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Lines of an open file, each cut at kMaxRecordLine (cut says so).
template <typename Visit>
void ForEachLine(RunContext& run, RecordFile& file, Visit visit) {
  AtPoint(run, "reading " + BaseName(file.path));
  platform::LineOptions options;
  options.longestLine = kMaxRecordLine;
  options.chunk = 1 << 20;
  // League files are CR LF files; a line ends at LF (a CR alone is a control byte of the line), which
  // is found by the fast search for one byte.
  options.ends = platform::LineEnds::CrLfOrLf;
  platform::LineReader reader = platform::LineReaderOf(file.file, options);
  // Pieces are views of the reader's buffer: a line is not copied before it is parsed.
  platform::LinePiece piece;
  int number = 0;
  while (platform::NextPiece(reader, piece)) {
    if (piece.complete) {
      visit(++number, piece.bytes, false);
      continue;
    }
    const std::string head(piece.bytes);
    while (platform::NextPiece(reader, piece) && !piece.complete) {
    }
    visit(++number, head, true);
  }
  if (reader.failed) Fail(ErrorNumberOf(platform::LastFileFailure()), file.path);
}

bool Blank(std::string_view line) { return line.find_first_not_of(" \t\x1a") == std::string_view::npos; }

void LeftOut(LeftOutLog& log, int line, std::string_view why) {
  NoteLeftOut(log, WillLog(log) ? "Record left out of " + WithoutControls(log.path) + ", line " +
                                      std::to_string(line) + ": " + std::string(why)
                                : std::string());
}

// The items of a record line, or nullopt with why.
std::optional<std::vector<std::string>> RecordItems(std::string_view line, bool cut, std::size_t count,
                                                    std::string& why) {
  if (cut) {
    why = "longer than " + std::to_string(kMaxRecordLine) + " bytes";
    return std::nullopt;
  }
  std::vector<std::string> items = dataline::SplitItems(line);
  if (items.size() < count) {
    why = "fields missing";
    return std::nullopt;
  }
  for (std::string& item : items) item = WithoutControls(item);
  return items;
}

std::optional<int32_t> Score(const std::string& item, std::string& why) {
  const std::optional<int32_t> value = dataline::Int32Item(item);
  if (!value) why = "a score that is no 32-bit number";
  return value;
}

bool Plain(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '"') return false;
  }
  return true;
}

// A quoted text at line[at] ending in a quote: its contents, at moved past the closing quote.
bool QuotedAt(std::string_view line, std::size_t& at, std::string_view& text) {
  if (at >= line.size() || line[at] != '"') return false;
  const std::size_t close = line.find('"', at + 1);
  if (close == std::string_view::npos) return false;
  text = line.substr(at + 1, close - at - 1);
  at = close + 1;
  return Plain(text);
}

// The one form every node writes, "name",score,"BBS","location", read without splitting the
// line into copies; anything else (blanks, unquoted texts, control bytes, a number out of range)
// is left to the general reader, which gives the same record for this form.
// With out nullptr only the score is taken.
bool StrictScoreRecord(std::string_view line, int32_t& score, ScoreRecord* out) {
  std::size_t at = 0;
  std::string_view name, bbs, location;
  if (!QuotedAt(line, at, name) || at >= line.size() || line[at] != ',') return false;
  ++at;
  const char* first = line.data() + at;
  const char* last = line.data() + line.size();
  const auto [end, ec] = std::from_chars(first, last, score);
  if (ec != std::errc() || end == first || end == last || *end != ',') return false;
  at = static_cast<std::size_t>(end - line.data()) + 1;
  if (!QuotedAt(line, at, bbs) || at >= line.size() || line[at] != ',') return false;
  ++at;
  if (!QuotedAt(line, at, location) || at != line.size()) return false;
  if (out != nullptr) {
    out->name.assign(name);
    out->score = score;
    out->bbsName.assign(bbs);
    out->location.assign(location);
  }
  return true;
}

void AppendNumber(std::string& out, int32_t value) {
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void AppendScoreLine(std::string& out, const ScoreRecord& r) {
  if (!Plain(r.name) || !Plain(r.bbsName) || !Plain(r.location)) {
    out += ScoreRecordLine(r);
    return;
  }
  out += '"';
  out += r.name;
  out += "\",";
  AppendNumber(out, r.score);
  out += ",\"";
  out += r.bbsName;
  out += "\",\"";
  out += r.location;
  out += "\"\r\n";
}

}  // namespace

std::string WithoutControls(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = ' ';
  }
  return out;
}

namespace {

// Every record line of a score file after its setting lines: found is given the record and, when
// the line was in the written form already, the line itself (empty otherwise).
// With wholeRecords false, a line in the written form gives found only its score (in record).
template <typename Found>
void ScanScoreRecords(RunContext& run, RecordFile& file, int settingLines, std::vector<std::string>* settings,
                      bool wholeRecords, Found found) {
  int settingsSeen = 0;
  ScoreRecord record;
  LeftOutLog leftOut{run, file.path};
  ForEachLine(run, file, [&](int number, std::string_view line, bool cut) {
    if (settingsSeen < settingLines) {
      ++settingsSeen;
      if (settings != nullptr) {
        std::vector<std::string> items = dataline::SplitItems(line);
        settings->push_back(cut || items.empty() ? std::string() : WithoutControls(items[0]));
      }
      return;
    }
    if (!cut) {
      if (StrictScoreRecord(line, record.score, wholeRecords ? &record : nullptr)) return found(record, line);
      if (Blank(line)) return;
    }
    std::string why;
    const auto items = RecordItems(line, cut, 4, why);
    const std::optional<int32_t> score = items ? Score((*items)[1], why) : std::nullopt;
    if (!score) return LeftOut(leftOut, number, why);
    record = ScoreRecord{(*items)[0], *score, (*items)[2], (*items)[3]};
    found(record, std::string_view());
  });
  FinishLeftOut(leftOut);
}

}  // namespace

RecordFile OpenRecordFile(RunContext& run, int loc, std::string_view path) {
  AtStep(run, loc, path);
  RecordFile open{platform::File(), std::string(path)};
  const platform::OpenResult opened = platform::OpenRegularFile(path, open.file);
  if (opened) return open;
  const platform::OpenStatus status = opened.failure().status;
  const bool notAFile = opened.failure().notAFile;
  const std::string& error = opened.reason();
  if (status == platform::OpenStatus::Missing) Fail(kFileNotFound, error);
  if (notAFile) Fail(kPathFileAccess, error);
  Fail(ErrorNumberOf(platform::ExamineFailure(path, true, false)), error.empty() ? std::string(path) : error);
}

ScoreFile ReadScoreFile(RunContext& run, RecordFile& open, int settingLines) {
  ScoreFile file;
  // About one record per 40 bytes: a large league file is not copied over and over as it grows.
  file.records.reserve(static_cast<std::size_t>(std::clamp<int64_t>(open.file.Size() / 40, 0, 1 << 22)));
  ScanScoreRecords(run, open, settingLines, &file.settings, true,
                   [&](ScoreRecord& record, std::string_view) { file.records.push_back(std::move(record)); });
  file.settings.resize(static_cast<std::size_t>(settingLines));
  return file;
}

ScoreLines ReadScoreLines(RunContext& run, RecordFile& file, int settingLines) {
  ScoreLines out;
  const int64_t length = std::max<int64_t>(file.file.Size(), 0);
  out.bytes.reserve(static_cast<std::size_t>(length) + 1024);
  out.lines.reserve(static_cast<std::size_t>(std::min<int64_t>(length / 40, 1 << 22)));
  ScanScoreRecords(
      run, file, settingLines, nullptr, false, [&](const ScoreRecord& record, std::string_view line) {
        const std::size_t offset = out.bytes.size();
        if (line.empty()) {
          AppendScoreLine(out.bytes, record);
        } else {
          out.bytes += line;
          out.bytes += "\r\n";
        }
        out.lines.push_back(
            ScoreLines::Line{record.score, static_cast<uint32_t>(out.bytes.size() - offset), offset});
      });
  return out;
}

std::vector<ScoreRecord> ReadScoreRecords(RunContext& run, RecordFile& file) {
  return ReadScoreFile(run, file, 0).records;
}

std::vector<HofRecord> ReadHofRecords(RunContext& run, RecordFile& file) {
  std::vector<HofRecord> records;
  LeftOutLog leftOut{run, file.path};
  ForEachLine(run, file, [&](int number, std::string_view line, bool cut) {
    if (Blank(line) && !cut) return;
    std::string why;
    const auto items = RecordItems(line, cut, 5, why);
    const std::optional<int32_t> score = items ? Score((*items)[2], why) : std::nullopt;
    if (!score) return LeftOut(leftOut, number, why);
    records.push_back(HofRecord{(*items)[0], (*items)[1], *score, (*items)[3], (*items)[4]});
  });
  FinishLeftOut(leftOut);
  return records;
}

std::optional<int64_t> ReceivedLength(RunContext& run, std::string_view path) {
  platform::File file;
  const platform::OpenResult opened = platform::OpenRegularFile(path, file);
  const platform::OpenStatus status = platform::StatusOf(opened);
  const bool notAFile = !opened.ok() && opened.failure().notAFile;
  if (status == platform::OpenStatus::Missing) return std::nullopt;
  if (notAFile) {
    LogLine(run, "Left alone, no regular file: " + WithoutControls(path));
    return std::nullopt;
  }
  // Any other failure is the reading step's to report, under its own LOC.
  return status == platform::OpenStatus::Ok ? std::max<int64_t>(file.Size(), 0) : int64_t{-1};
}

namespace {

// SelectReceived over the names that candidateOf(n) finds; forget(n) after the one of n is deleted.
template <typename CandidateOf, typename Forget>
std::optional<std::string> SelectAmong(RunContext& run, CandidateOf candidateOf, Forget forget,
                                       EmptyCandidates empty) {
  std::optional<std::string> chosen;
  for (int n = kLastSequence; n >= 1; --n) {
    const std::optional<std::string> candidate = candidateOf(n);
    if (!candidate) continue;
    const std::optional<int64_t> length = ReceivedLength(run, *candidate);
    if (!length) continue;
    if (chosen || (empty == EmptyCandidates::kSkipped && *length == 0)) {
      Delete(run, *candidate);
      forget(n);
    } else {
      chosen = candidate;
    }
  }
  return chosen;
}

}  // namespace

std::optional<std::string> SelectReceived(RunContext& run, const std::function<std::string(int)>& pathOf,
                                          EmptyCandidates empty) {
  return SelectAmong(
      run, [&](int n) { return std::optional<std::string>(pathOf(n)); }, [](int) {}, empty);
}

std::optional<std::string> SelectReceived(RunContext& run, DirectoryListing& listing,
                                          const std::function<std::string(int)>& nameOf,
                                          EmptyCandidates empty) {
  return SelectAmong(
      run, [&](int n) { return FindListed(listing, nameOf(n)); },
      [&](int n) { ForgetListed(listing, nameOf(n)); }, empty);
}

std::string ScoreRecordsText(const std::vector<ScoreRecord>& records) {
  std::string text;
  text.reserve(records.size() * 64);
  for (const ScoreRecord& r : records) AppendScoreLine(text, r);
  return text;
}

std::string ScoreRecordsInOrder(const std::vector<ScoreRecord>& records, const std::vector<uint32_t>& order,
                                int32_t minScore) {
  std::string text;
  text.reserve(order.size() * 64);
  for (const uint32_t i : order) {
    if (records[i].score > minScore) AppendScoreLine(text, records[i]);
  }
  return text;
}

std::string ScoreRecordsAbove(const std::vector<ScoreRecord>& records, int32_t minScore) {
  std::string text;
  text.reserve(records.size() * 64);
  for (const ScoreRecord& r : records) {
    if (r.score > minScore) AppendScoreLine(text, r);
  }
  return text;
}

std::string HofRecordsText(const std::vector<HofRecord>& records) {
  std::string text;
  for (const HofRecord& r : records) text += HofRecordLine(r);
  return text;
}

std::string SettingsText(std::string_view turnsPerDay, std::string_view minutesPerGame) {
  return SettingLine(turnsPerDay) + SettingLine(minutesPerGame);
}

void LogLine(RunContext& run, std::string_view text) {
  AppendToLog(run, platform::DateText(*run.clock) + " " + platform::TimeText(*run.clock) + "  " +
                       std::string(text) + "\r\n");
}

bool WillLog(const LeftOutLog& log) { return log.count < kLoggedLeftOut; }

void NoteLeftOut(LeftOutLog& log, std::string_view line) {
  if (++log.count > kLoggedLeftOut) return;
  LogLine(log.run, line);
}

void FinishLeftOut(LeftOutLog& log) {
  if (log.count <= kLoggedLeftOut) return;
  LogLine(log.run, std::to_string(log.count) + " records left out of " + WithoutControls(log.path) +
                       " in all, the first " + std::to_string(kLoggedLeftOut) + " named above");
}

void PointAfter(RunContext& run, std::string_view verb, std::string_view path) {
  if (run.atPoint) AtPoint(run, std::string(verb) + " " + BaseName(path));
}

void Replace(RunContext& run, std::string_view path, std::string_view contents) {
  ReplaceWholeFile(path, contents);
  PointAfter(run, "replaced", path);
}

void Append(RunContext& run, std::string_view path, std::string_view bytes) {
  AppendToFile(path, bytes);
  PointAfter(run, "appended", path);
}

void Delete(RunContext& run, std::string_view path) {
  if (!platform::FindExisting(path)) return;
  DeleteIfExists(path);
  PointAfter(run, "deleted", path);
}

ReplacementBatch BatchOf(RunContext& run) {
  ReplacementBatch batch;
  batch.after = [&run](std::string_view step, std::string_view path) { PointAfter(run, step, path); };
  return batch;
}

void RenameOver(RunContext& run, std::string_view from, std::string_view to) {
  const std::string source = platform::FindExisting(from).value_or(std::string(from));
  const std::string target = platform::FindExisting(to).value_or(platform::PathForNew(to));
  if (std::rename(source.c_str(), target.c_str()) != 0) {
    Fail(ErrorNumberOf(platform::LastFileFailure()), "rename " + source + " to " + target);
  }
  PointAfter(run, "renamed", from);
}

}  // namespace league
