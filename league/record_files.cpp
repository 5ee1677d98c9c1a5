#include "league/record_files.h"

#include <optional>

#include "common/data_line.h"
#include "doorkit/platform/line_reader.h"
#include "league/error_log.h"
#include "league/run_files.h"

namespace league {

namespace {

// Lines of an existing file, each cut at kMaxRecordLine (cut says so).
template <typename Visit>
void ForEachLine(std::string_view path, Visit visit) {
  platform::File file;
  std::string error;
  const platform::OpenStatus status =
      platform::OpenFile(path, platform::OpenMode::Read, platform::Share::Shared, file, &error);
  if (status != platform::OpenStatus::Ok) {
    Fail(ErrorNumberOf(platform::ExamineFailure(path, true, false)), error.empty() ? std::string(path) : error);
  }
  platform::LineOptions options;
  options.longestLine = kMaxRecordLine;
  platform::LineReader reader = platform::LineReaderOf(file, options);
  std::string line;
  bool cut = false;
  int number = 0;
  while (platform::NextLine(reader, line, &cut)) visit(++number, line, cut);
  if (reader.failed) Fail(ErrorNumberOf(platform::LastFileFailure()), std::string(path));
}

bool Blank(std::string_view line) { return line.find_first_not_of(" \t\x1a") == std::string_view::npos; }

void LeftOut(RunContext& run, std::string_view path, int line, std::string_view why) {
  LogLine(run, "Record left out of " + WithoutControls(path) + ", line " + std::to_string(line) + ": " +
                   std::string(why));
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

}  // namespace

std::string WithoutControls(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = ' ';
  }
  return out;
}

ScoreFile ReadScoreFile(RunContext& run, std::string_view path, int settingLines) {
  ScoreFile file;
  ForEachLine(path, [&](int number, const std::string& line, bool cut) {
    if (static_cast<int>(file.settings.size()) < settingLines) {
      std::vector<std::string> items = dataline::SplitItems(line);
      file.settings.push_back(cut || items.empty() ? std::string() : WithoutControls(items[0]));
      return;
    }
    if (Blank(line) && !cut) return;
    std::string why;
    const auto items = RecordItems(line, cut, 4, why);
    const std::optional<int32_t> score = items ? Score((*items)[1], why) : std::nullopt;
    if (!score) return LeftOut(run, path, number, why);
    file.records.push_back(ScoreRecord{(*items)[0], *score, (*items)[2], (*items)[3]});
  });
  file.settings.resize(static_cast<std::size_t>(settingLines));
  return file;
}

std::vector<ScoreRecord> ReadScoreRecords(RunContext& run, std::string_view path) {
  return ReadScoreFile(run, path, 0).records;
}

std::vector<HofRecord> ReadHofRecords(RunContext& run, std::string_view path) {
  std::vector<HofRecord> records;
  ForEachLine(path, [&](int number, const std::string& line, bool cut) {
    if (Blank(line) && !cut) return;
    std::string why;
    const auto items = RecordItems(line, cut, 5, why);
    const std::optional<int32_t> score = items ? Score((*items)[2], why) : std::nullopt;
    if (!score) return LeftOut(run, path, number, why);
    records.push_back(HofRecord{(*items)[0], (*items)[1], *score, (*items)[3], (*items)[4]});
  });
  return records;
}

std::string ScoreRecordsText(const std::vector<ScoreRecord>& records) {
  std::string text;
  for (const ScoreRecord& r : records) text += ScoreRecordLine(r);
  return text;
}

std::string ScoreRecordsAbove(const std::vector<ScoreRecord>& records, int32_t minScore) {
  std::string text;
  for (const ScoreRecord& r : records) {
    if (r.score > minScore) text += ScoreRecordLine(r);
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

}  // namespace league
