#include "doorkit/platform/file_failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "doorkit/platform/files.h"

namespace platform {

namespace {

FileFailure OfErrno(int err) {
  switch (err) {
    case ENOENT:
      return FileFailure::kNotFound;
    case ENOTDIR:
      return FileFailure::kNoDirectory;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileFailure::kDenied;
    case EISDIR:
      return FileFailure::kNotAFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileFailure::kDiskFull;
    case ENAMETOOLONG:
      return FileFailure::kBadName;
    case EMFILE:
    case ENFILE:
      return FileFailure::kTooManyFiles;
    case EIO:
      return FileFailure::kDeviceError;
    default:
      return FileFailure::kOther;
  }
}

std::string DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace

FileFailure LastFileFailure() { return OfErrno(errno); }

FileFailure ExamineFailure(std::string_view path, bool mustExist, bool writing) {
  const std::string dirText = DirectoryOf(path);
  const std::optional<std::string> dir = FindExisting(dirText);
  struct stat st {};
  if (!dir || ::stat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FileFailure::kNoDirectory;
  const std::optional<std::string> file = FindExisting(path);
  if (!file) {
    if (mustExist) return FileFailure::kNotFound;
    if (::access(dir->c_str(), W_OK | X_OK) != 0) return OfErrno(errno);
    return FileFailure::kOther;
  }
  if (::stat(file->c_str(), &st) != 0) return OfErrno(errno);
  if (!S_ISREG(st.st_mode)) return FileFailure::kNotAFile;
  if (::access(file->c_str(), writing ? (R_OK | W_OK) : R_OK) != 0) return OfErrno(errno);
  return FileFailure::kOther;
}

}  // namespace platform
