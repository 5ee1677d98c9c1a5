#include "common/score_file.h"

#include <algorithm>

#include "common/data_line.h"
#include "common/file_exists.h"
#include "doorkit/platform/line_reader.h"

namespace game {

bool operator==(const PlayerRecord& a, const PlayerRecord& b) {
  return a.name == b.name && a.monthScore == b.monthScore && a.todayTurns == b.todayTurns &&
         a.monthTurns == b.monthTurns && a.lastDate == b.lastDate;
}

std::optional<PlayerRecord> ParseScoreLine(std::string_view line) {
  if (line.size() > kMaxScoreLine) return std::nullopt;
  const std::vector<std::string> items = dataline::SplitItems(line);
  if (items.size() < 5) return std::nullopt;
  const auto score = dataline::Int32Item(items[1]);
  const auto today = dataline::Int32Item(items[2]);
  const auto month = dataline::Int32Item(items[3]);
  if (!score || !today || !month) return std::nullopt;
  // No count or total of the game is below 0; one that says so (a hand-edited line) counts as 0,
  // so that nothing computed from it can run past the range of its type.
  auto counted = [](int32_t n) { return std::max<int32_t>(n, 0); };
  return PlayerRecord{items[0], counted(*score), counted(*today), counted(*month), items[4]};
}

std::string ScoreLineText(const PlayerRecord& r) {
  return dataline::DataLine({dataline::TextItem(r.name), dataline::NumberItem(r.monthScore),
                             dataline::NumberItem(r.todayTurns), dataline::NumberItem(r.monthTurns),
                             dataline::TextItem(r.lastDate)});
}

PlayerRecord HeaderRecord(std::string_view title, int32_t best, std::string_view holder) {
  return PlayerRecord{std::string(title), 0, best, 0, std::string(holder)};
}

PlayerRecord FreshHeader(int line) {
  return HeaderRecord(line == 1 ? kLastMonthTitle : kAllTimeTitle, 0, kNobody);
}

platform::OpenStatus ScanScoreFile(std::string_view path, platform::Share share, const WaitStep& step,
                                   const std::function<bool(const ScoreLine&)>& visit, std::string* error) {
  platform::File file;
  const platform::OpenStatus status = OpenUnlocked(path, platform::OpenMode::Read, share, file, step, error);
  if (status != platform::OpenStatus::Ok) return status;
  platform::LineReader reader = platform::LineReaderOf(file, {.longestLine = kMaxScoreLine});
  std::string text;
  bool cut = false;
  ScoreLine line;
  while (platform::NextLine(reader, text, &cut)) {
    ++line.number;
    line.record = cut ? std::nullopt : ParseScoreLine(text);
    line.text = text;
    if (!visit(line)) return platform::OpenStatus::Ok;
  }
  if (reader.failed) {
    if (error != nullptr) *error = std::string(path) + ": read error";
    return platform::OpenStatus::Failed;
  }
  return platform::OpenStatus::Ok;
}

PlayerFind FindPlayer(const GameFiles& files, std::string_view key, const WaitStep& step) {
  PlayerFound find;
  platform::Failure failure;
  const platform::OpenStatus status = ScanScoreFile(
      files.scoreFile, platform::Share::Shared, step,
      [&](const ScoreLine& line) {
        if (line.record && line.record->name == key) {
          find.record = line.record;
          return false;
        }
        return true;
      },
      &failure.reason);
  if (status == platform::OpenStatus::Failed) return failure;
  find.noScoreFile = status == platform::OpenStatus::Missing;
  return find;
}

bool CreateScoreFile(const GameFiles& files, const WaitStep& step, std::string* error) {
  DataLock lock;
  if (!LockGameData(files, step, lock, error)) return false;
  if (FEXIST(files.scoreFile)) return true;
  return platform::ReplaceFile(files.scoreFile, ScoreLineText(FreshHeader(1)) + ScoreLineText(FreshHeader(2)),
                               error);
}

bool RewriteScoreFile(const GameFiles& files, const DataLock& lock, const ScoreEdit& edit,
                      const WaitStep& step, std::string* error) {
  if (!lock.IsHeld()) {
    if (error != nullptr) *error = files.scoreFile + ": rewritten without the data lock";
    return false;
  }
  platform::File old;
  const platform::OpenStatus status =
      OpenUnlocked(files.scoreFile, platform::OpenMode::Read, platform::Share::Exclusive, old, step, error);
  if (status == platform::OpenStatus::Failed) return false;

  platform::Replacement out;
  if (!platform::BeginReplacement(files.scoreFile, out, error)) return false;
  int lines = 0;
  bool lineOpen = false;  // the last line copied had no line end: one is owed before anything follows
  auto endOpenLine = [&] {
    if (lineOpen) out.Write("\r\n");
    lineOpen = false;
  };

  if (status == platform::OpenStatus::Ok) {
    platform::LineReader reader = platform::LineReaderOf(old, {.longestLine = kMaxScoreLine});
    platform::LinePiece piece;
    while (platform::NextPiece(reader, piece)) {
      ++lines;
      std::optional<PlayerRecord> record;
      if (piece.complete && lines > 2 && edit.player) record = ParseScoreLine(piece.bytes);
      if (record && edit.player(*record)) {
        out.Write(ScoreLineText(*record));
        continue;
      }
      // As read, a line too long to hold copied through piece by piece.
      constexpr std::size_t kCopyPiece = 1024 * 1024;
      out.Write(piece.bytes);
      // Past the limit the line is nobody's: only its bytes matter, and they go over in large pieces.
      reader.options.longestLine = kCopyPiece;
      while (!piece.complete && platform::NextPiece(reader, piece)) out.Write(piece.bytes);
      reader.options.longestLine = kMaxScoreLine;
      out.Write(piece.ending);
      lineOpen = piece.ending.empty();
    }
    if (reader.failed) {
      out.Abort();
      if (error != nullptr) *error = files.scoreFile + ": read error";
      return false;
    }
  }
  for (int header = lines + 1; header <= 2; ++header) {
    endOpenLine();
    out.Write(ScoreLineText(FreshHeader(header)));
  }
  for (const PlayerRecord& r : edit.append) {
    endOpenLine();
    out.Write(ScoreLineText(r));
  }
  old.Close();
  return out.Commit(error);
}

}  // namespace game
