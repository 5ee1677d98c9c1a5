// The file operations of a league run. Each one that fails throws the run's failure with the
// error number of what went wrong (a missing file 53, a missing directory 76, a refusal 70, a full
// disk 61, ...), so that the steps read as the list of what they do. Names are found without regard
// to letter case; a new file gets its name as written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doorkit/platform/file_failure.h"
#include "doorkit/platform/files.h"
#include "league/run_failure.h"

namespace league {

// The error number of a file failure.
int ErrorNumberOf(platform::FileFailure failure);

// Whether path is an existing file (FEXIST).
bool Exists(std::string_view path);
// The length of an existing file; 0 when it is not there.
int64_t FileLength(std::string_view path);

// The whole of an existing file, at most maxBytes of it.
std::string ReadWholeFile(std::string_view path, std::size_t maxBytes = 16u << 20);
// Opens an existing file for reading and writing, exclusively (another run of the utility that
// holds it is waited for).
platform::File OpenToUpdate(std::string_view path);
// Adds bytes at the end of path, creating it when missing.
void AppendToFile(std::string_view path, std::string_view bytes);
// Replaces path whole (a temporary file renamed over it), creating it when missing.
void ReplaceWholeFile(std::string_view path, std::string_view contents);
// Files replaced together, each as whole as ReplaceWholeFile makes it, for a step that makes one
// file a downlink: every one is written under a temporary name, then all of them go to the disk in
// one sync of their file system, are renamed, and each directory is synced once. Nothing shows
// under the names before CommitReplacements; a batch dropped without it (the run failed) leaves
// every old file as it was.
struct ReplacementBatch {
  std::vector<std::pair<std::string, platform::Replacement>> files;
  // Called after each step of the batch, where a run can be stopped: ("written", path) once a
  // file's temporary holds its contents, ("synced", directory) after the sync, ("replaced", path)
  // after each rename.
  std::function<void(std::string_view step, std::string_view path)> after;
};
// Writes contents for path into the batch; a batch of kBatchFiles files is committed at once, so
// that it never holds more open files than that.
inline constexpr std::size_t kBatchFiles = 256;
void AddReplacement(ReplacementBatch& batch, std::string_view path, std::string_view contents);
void CommitReplacements(ReplacementBatch& batch);

// Deletes path when it exists.
void DeleteIfExists(std::string_view path);
// Writes bytes into an open file.
void WriteOrFail(platform::File& file, std::string_view bytes, std::string_view path);

}  // namespace league
