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

// The file a replacement's temporary ".NAME.tmp.PID" or ".NAME.tmp.PID.RANDOM" stands for; the
// name itself when it is no such temporary.
std::string_view ReplacedName(std::string_view name) {
  constexpr std::string_view kMark = ".tmp.";
  const std::size_t mark = name.rfind(kMark);
  if (name.size() < 2 || name.front() != '.' || mark == std::string_view::npos || mark < 2) return name;
  const std::string_view rest = name.substr(mark + kMark.size());
  const std::string_view digits = rest.substr(0, rest.find('.'));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return name;
  return name.substr(1, mark - 1);
}

// Rewrites each path of text with how(directory, name of the file meant).
template <class How>
std::string RewritePaths(std::string_view text, How how) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool starts = text[i] == '/' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(');
    if (!starts) {
      out += text[i++];
      continue;
    }
    std::size_t end = text.size();
    for (std::string_view stop : {std::string_view(": "), std::string_view(")")}) {
      const std::size_t at = text.find(stop, i);
      if (at != std::string_view::npos && at < end) end = at;
    }
    const std::string_view path = text.substr(i, end - i);
    const std::size_t slash = path.rfind('/');
    out += how(path.substr(0, slash + 1), ReplacedName(path.substr(slash + 1)));
    i = end;
  }
  return out;
}

}  // namespace

std::string ShownFileNames(std::string_view text) {
  return RewritePaths(text, [](std::string_view, std::string_view name) { return std::string(name); });
}

std::string LoggedFileNames(std::string_view text) {
  return RewritePaths(
      text, [](std::string_view dir, std::string_view name) { return std::string(dir) + std::string(name); });
}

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
