// The file operations of a league run. Each one that fails throws the run's failure with the
// error number of what went wrong (a missing file 53, a missing directory 76, a refusal 70, a full
// disk 61, ...), so that the steps read as the list of what they do. Names are found without regard
// to letter case; a new file gets its name as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
// Deletes path when it exists.
void DeleteIfExists(std::string_view path);
// Writes bytes into an open file.
void WriteOrFail(platform::File& file, std::string_view bytes, std::string_view path);

}  // namespace league
