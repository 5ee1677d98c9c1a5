// Files that must appear whole and never over another: a mailer scanning its directory at any
// moment sees no file or the complete file, and an existing file of the same name is never replaced.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/platform/file_failure.h"
#include "doorkit/platform/outcome.h"

namespace platform {

enum class Published {
  kWritten,
  kExists,  // a file of that name (in any letter case) is there: nothing was written under it
};

// Why a file could not be published: the reason names the file, kind says what stood in the way.
struct PublishFailure : Failure {
  FileFailure kind = FileFailure::kOther;
};

// Writes contents to a hidden temporary file in path's directory, flushes it to the disk and
// links it under path only when no entry of that name exists (letter case ignored), then removes
// the temporary name. On a failure nothing is left behind.
Result<Published, PublishFailure> PublishNewFile(std::string_view path, std::string_view contents);

// Makes directory path unless an entry of that name exists in any letter case. False when it
// could not be made.
bool MakeDirectory(std::string_view path);

}  // namespace platform
