// Why a file operation failed, in the few kinds a program that reports failures by number tells
// apart (a missing file, a missing directory, a refusal, a full disk ...).
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class FileFailure {
  kNotFound,      // the file itself is not there
  kNoDirectory,   // a directory on the way to it is not there
  kDenied,        // the file system refuses access
  kNotAFile,      // a directory (or another kind of entry) stands where a file should be
  kDiskFull,      // no space left (or the quota is used up)
  kBadName,       // a name too long for the file system
  kTooManyFiles,  // no descriptor left
  kDeviceError,   // the disk reports an input/output error
  kOther,
};

// The failure of the file operation that has just failed on this thread, from the system's error
// number: call it at once, before anything else can change that number. Writes use it (a full
// disk shows only there).
FileFailure LastFileFailure();

// Why path cannot be opened (mustExist: for reading or updating an existing file) or created,
// found by looking at the file system afresh, letter case ignored as everywhere: a directory of
// the path missing, the file missing, something else than a file in its place, no permission to
// read it or to write it or its directory. kOther when none of these holds now.
FileFailure ExamineFailure(std::string_view path, bool mustExist, bool writing);

// A failure's text (the platform writes "PATH: reason") as the caller is told it: every path in it
// (from a "/" at the start or after a blank or "(", up to ": ", ")" or the end) as the file's own
// name, and a replacement's temporary (".NAME.tmp.PID.RANDOM") as the file it was to replace, so
// that a caller reads "qqorv.sco: File too large" and learns nothing of the server's directories.
std::string ShownFileNames(std::string_view text);

// The same text as the sysop's log keeps it: full paths, a temporary as the full path of the
// file it was to replace.
std::string LoggedFileNames(std::string_view text);

}  // namespace platform
