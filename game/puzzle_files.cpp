#include "game/puzzle_files.h"

#include "common/file_exists.h"
#include "doorkit/kit_text.h"
#include "game/game_wait.h"

namespace game {

namespace {

DataFailure Problem(DataProblem kind, std::string_view path, std::string_view detail) {
  DataFailure f;
  f.kind = kind;
  f.file = std::string(FileNameOf(path));
  f.reason = f.file + ": " + std::string(detail);
  return f;
}

}  // namespace

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

DataResult OpenWordFile(doorkit::DoorKit& kit, std::string_view path, const WaitStep& step,
                        platform::File& file) {
  if (!FEXIST(path)) return Problem(DataProblem::Missing, path, "missing from the game directory");
  const platform::OpenResult opened = OpenUnlocked(path, platform::OpenMode::Read, platform::Share::Shared,
                                                   file, step ? step : KitWaitStep(kit));
  switch (platform::StatusOf(opened)) {
    case platform::OpenStatus::Ok:
      return {};
    case platform::OpenStatus::Missing:  // gone between the look and the open
      return Problem(DataProblem::Missing, path, "missing from the game directory");
    case platform::OpenStatus::Busy:  // OpenUnlocked waits those out
    case platform::OpenStatus::Failed:
      break;
  }
  return Problem(DataProblem::Unreadable, path, "cannot be opened (" + opened.reason() + ")");
}

DataResult CheckRecordCount(platform::File& file, std::string_view path, int32_t records) {
  const int64_t size = file.Size();
  if (size < 0) return Problem(DataProblem::Unreadable, path, "its size cannot be read");
  const int64_t held = size / kRecordBytes;
  if (held < records) {
    return Problem(DataProblem::Short, path,
                   doorkit::IntText(static_cast<int32_t>(held)) + " records, the game needs " +
                       doorkit::IntText(records));
  }
  return {};
}

DataResult ReadRecords(platform::File& file, std::string_view path, int32_t first, int32_t last,
                       std::string& out) {
  out.clear();
  if (first < 1 || last < first) return {};
  const auto count = static_cast<std::size_t>(last - first + 1);
  if (!file.Seek(static_cast<int64_t>(first - 1) * kRecordBytes) ||
      !file.Read(count * static_cast<std::size_t>(kRecordBytes), out)) {
    return Problem(DataProblem::Unreadable, path, "read error at record " + doorkit::IntText(first));
  }
  if (out.size() < count * static_cast<std::size_t>(kRecordBytes)) {
    const auto whole = static_cast<int32_t>(out.size() / kRecordBytes);
    out.clear();
    return Problem(DataProblem::Short, path,
                   "ends at record " + doorkit::IntText(first - 1 + whole) + ", the game needs " +
                       doorkit::IntText(last));
  }
  return {};
}

std::string_view RecordWord(std::string_view record) {
  std::size_t n = record.size();
  while (n > 0 && record[n - 1] == ' ') --n;
  return record.substr(0, n);
}

}  // namespace game
