#include "doorkit/platform/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "doorkit/platform/files.h"

namespace platform {

namespace {

// A UTF-8 character is never cut: a cut that falls on a continuation byte moves back to the
// character's first byte (at most three bytes; code page 437 text loses at most those).
std::size_t CutBefore(std::string_view line, std::size_t cut) {
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80; ++back) {
    --cut;
  }
  return cut;
}

std::string ErrnoText(std::string_view path, int err) {
  return std::string(path) + ": " + std::error_code(err, std::generic_category()).message();
}

int OpenForAppend(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The log behind fd is full: renamed aside, unless another writer has done so already (the name
// then holds another file, or none).
void MoveAside(int fd, const std::string& path) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat open {};
  struct stat named {};
  if (::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
      open.st_ino == named.st_ino && open.st_size >= kLogFileBytes) {
    ::rename(path.c_str(), (path + ".1").c_str());
  }
  ::flock(fd, LOCK_UN);
}

}  // namespace

std::string BoundedLogRecord(std::string_view record) {
  std::string out;
  out.reserve(record.size() + 1);
  while (!record.empty()) {
    const std::size_t lf = record.find('\n');
    std::string_view line = record.substr(0, lf);
    record = lf == std::string_view::npos ? std::string_view() : record.substr(lf + 1);
    std::string_view end = "\n";
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      end = "\r\n";
    }
    const std::size_t room = kLogLineBytes - end.size();
    if (line.size() > room) line = line.substr(0, CutBefore(line, room));
    out += line;
    out += end;
  }
  return out;
}

Status<> AppendToLog(std::string_view pathView, std::string_view record) {
  const std::string path = FindExisting(pathView).value_or(PathForNew(pathView));
  const std::string text = BoundedLogRecord(record);
  int fd = -1;
  // A writer that finds the log full moves it aside and opens the new one; the second look takes
  // whatever is under the name then, full or not, so that a log no rename can move still gets it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    fd = OpenForAppend(path);
    if (fd < 0) return Failure{ErrnoText(path, errno)};
    struct stat st {};
    if (attempt == 1 || ::fstat(fd, &st) != 0 || st.st_size < kLogFileBytes) break;
    MoveAside(fd, path);
    ::close(fd);
  }
  if (!WriteAll(fd, text)) {
    const int err = errno;
    ::close(fd);
    return Failure{ErrnoText(path, err)};
  }
  ::close(fd);
  return {};
}

}  // namespace platform
