#include "league/run_files.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "common/file_exists.h"
#include "common/wait_unlocked.h"
#include "doorkit/platform/bios_clock.h"

namespace league {

namespace {

[[noreturn]] void FailOn(std::string_view path, bool mustExist, bool writing, const std::string& error) {
  Fail(ErrorNumberOf(platform::ExamineFailure(path, mustExist, writing)),
       error.empty() ? std::string(path) : error);
}

platform::File Open(std::string_view path, platform::OpenMode mode, platform::Share share) {
  // Another run of the utility may hold the file for a moment: waited for, as a node would.
  const std::unique_ptr<platform::BiosClock> clock = platform::MakeSystemClock();
  platform::File file;
  const platform::OpenResult opened = OpenUnlocked(path, mode, share, file, SleepingStep(*clock));
  if (opened) return file;
  const bool mustExist = mode == platform::OpenMode::Read || mode == platform::OpenMode::ReadWrite;
  FailOn(path, mustExist, mode != platform::OpenMode::Read, opened.reason());
}

}  // namespace

int ErrorNumberOf(platform::FileFailure failure) {
  using platform::FileFailure;
  switch (failure) {
    case FileFailure::kNotFound:
      return kFileNotFound;
    case FileFailure::kNoDirectory:
      return kPathNotFound;
    case FileFailure::kDenied:
      return kPermissionDenied;
    case FileFailure::kNotAFile:
      return kPathFileAccess;
    case FileFailure::kDiskFull:
      return kDiskFull;
    case FileFailure::kBadName:
      return kBadFileName;
    case FileFailure::kTooManyFiles:
      return kTooManyFiles;
    case FileFailure::kDeviceError:
      return kDeviceIoError;
    case FileFailure::kOther:
      break;
  }
  return kPathFileAccess;
}

bool Exists(std::string_view path) { return FEXIST(path); }

int64_t FileLength(std::string_view path) {
  platform::File file;
  if (!platform::OpenFile(path, platform::OpenMode::Read, platform::Share::Shared, file)) return 0;
  const int64_t size = file.Size();
  return size < 0 ? 0 : size;
}

std::string ReadWholeFile(std::string_view path, std::size_t maxBytes) {
  platform::File file = Open(path, platform::OpenMode::Read, platform::Share::Shared);
  std::string text;
  if (!file.ReadAll(text, maxBytes)) {
    Fail(ErrorNumberOf(platform::LastFileFailure()), std::string(path));
  }
  return text;
}

platform::File OpenToUpdate(std::string_view path) {
  return Open(path, platform::OpenMode::ReadWrite, platform::Share::Exclusive);
}

void AppendToFile(std::string_view path, std::string_view bytes) {
  platform::File file = Open(path, platform::OpenMode::Append, platform::Share::Exclusive);
  WriteOrFail(file, bytes, path);
}

void ReplaceWholeFile(std::string_view path, std::string_view contents) {
  platform::Replacement replacement;
  const platform::Status<> begun = platform::BeginReplacement(path, replacement);
  if (!begun) FailOn(path, false, true, begun.reason());
  if (!replacement.Write(contents)) {
    Fail(ErrorNumberOf(platform::LastFileFailure()), std::string(path));
  }
  if (const platform::Status<> committed = replacement.Commit(); !committed) {
    const std::string& error = committed.reason();
    // A full disk may show only when the data is flushed.
    const platform::FileFailure kind = platform::LastFileFailure();
    if (kind == platform::FileFailure::kDiskFull || kind == platform::FileFailure::kDeviceError) {
      Fail(ErrorNumberOf(kind), error);
    }
    FailOn(path, false, true, error);
  }
}

void AddReplacement(ReplacementBatch& batch, std::string_view path, std::string_view contents) {
  platform::Replacement replacement;
  if (const platform::Status<> begun = platform::BeginReplacement(path, replacement); !begun)
    FailOn(path, false, true, begun.reason());
  if (!replacement.Write(contents)) Fail(ErrorNumberOf(platform::LastFileFailure()), std::string(path));
  batch.files.emplace_back(std::string(path), std::move(replacement));
  if (batch.after) batch.after("written", path);
  if (batch.files.size() >= kBatchFiles) CommitReplacements(batch);
}

void CommitReplacements(ReplacementBatch& batch) {
  if (batch.files.empty()) return;
  std::vector<std::string> dirs;
  for (const auto& [path, replacement] : batch.files) {
    std::string dir = path.substr(0, path.rfind('/') + 1);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(std::move(dir));
  }
  // The data first, all at once: no name may show a file that is not whole on the disk.
  for (const std::string& dir : dirs) {
    if (!platform::SyncFileSystemOf(dir.empty() ? "." : dir)) {
      Fail(ErrorNumberOf(platform::LastFileFailure()), "sync of " + dir);
    }
    if (batch.after) batch.after("synced", dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir);
  }
  for (auto& [path, replacement] : batch.files) {
    if (const platform::Status<> committed = replacement.Commit(platform::Sync::None); !committed)
      FailOn(path, false, true, committed.reason());
    if (batch.after) batch.after("replaced", path);
  }
  for (const std::string& dir : dirs) platform::SyncDirectoryOf(dir + ".");
  batch.files.clear();
}

void DeleteIfExists(std::string_view path) {
  const platform::Status<> removed = platform::RemoveFile(path);
  if (!removed) FailOn(path, true, true, removed.reason());
}

void WriteOrFail(platform::File& file, std::string_view bytes, std::string_view path) {
  if (!file.Write(bytes)) Fail(ErrorNumberOf(platform::LastFileFailure()), std::string(path));
}

}  // namespace league
