#include "doorkit/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Letters "a"-"z" only: code page 437's accented letters have no case partner a DOS name would
// match, and the bytes of a UTF-8 name must never be folded into one another.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of directory dir ("" = the working directory) whose name matches name without regard
// to case. When several do (a Linux directory may hold "Door.sys" and "DOOR.SYS"), the smallest
// name by byte order wins, so the choice does not depend on the order of the directory.
std::optional<std::string> ScanForName(const std::string& dir, std::string_view name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (SameIgnoringCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  ::closedir(d);
  return best;
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

Failure FileFault(std::string_view path, std::string_view reason) {
  return Failure{std::string(path) + ": " + std::string(reason)};
}

OpenFailure OpenFault(OpenStatus status, std::string_view path, std::string_view reason,
                      bool notAFile = false) {
  return OpenFailure{FileFault(path, reason), status, notAFile};
}

int RetryOpen(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int RetryFlock(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

// Splits "a/b/c" into "a/b/" and "c"; "c" into "" and "c"; "/c" into "/" and "c".
std::pair<std::string, std::string> SplitDirectory(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

constexpr std::string_view kTempMark = ".tmp.";
constexpr std::size_t kTempRandomDigits = 16;

// Hexadecimal digits from the kernel's randomness. Should it fail (it does not once the system has
// booted), the clock stands in: O_EXCL keeps even a guessed name from being aimed.
std::string RandomHex(std::size_t digits) {
  std::string bytes((digits + 1) / 2, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < bytes.size()) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30);
    for (std::size_t i = got; i < bytes.size(); ++i, x = x * 6364136223846793005u + 1442695040888963407u) {
      bytes[i] = static_cast<char>(x >> 56);
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  out.resize(digits);
  return out;
}

// Creates ".NAME.tmp.PID.RANDOM" in dir for writing: a new name each time (O_EXCL), so that
// nothing planted under a name can be written through, and never by way of a symbolic link
// (O_NOFOLLOW). The file is locked at once and stays locked until it is renamed or removed: the
// lock is how a sweep tells a live writer's temporary from a dead one's. A sweep that came in
// between the creation and the lock holds the lock itself and removes the file, so that name is
// given up for a new one. The process id in the name is for the sysop's eyes.
int CreateTemporary(const std::string& dir, const std::string& name, std::string& temp, Failure& failure) {
  int err = EEXIST;
  for (int attempt = 0; attempt < 16 && (err == EEXIST || err == EWOULDBLOCK); ++attempt) {
    temp = dir + "." + name + std::string(kTempMark) + std::to_string(::getpid()) + "." +
           RandomHex(kTempRandomDigits);
    const int fd = RetryOpen(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      err = errno;
      continue;
    }
    if (RetryFlock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    err = errno;
    ::close(fd);
  }
  failure = FileFault(temp, ErrnoText(err));
  return -1;
}

// The process id of a temporary's name (IsTemporaryName holds); 0 when it does not fit.
long TemporaryPid(std::string_view entry) {
  std::string_view rest = entry.substr(entry.rfind(kTempMark) + kTempMark.size());
  rest = rest.substr(0, rest.find('.'));
  if (rest.size() > 9) return 0;
  long pid = 0;
  for (char c : rest) pid = pid * 10 + (c - '0');
  return pid;
}

bool TemporaryOfOlderForm(std::string_view entry) {
  return entry.substr(entry.rfind(kTempMark) + kTempMark.size()).find('.') == std::string_view::npos;
}

bool ProcessLives(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// ".NAME.tmp.PID" (the form older versions wrote) or ".NAME.tmp.PID.RANDOM".
bool IsTemporaryName(std::string_view entry) {
  if (entry.size() < 2 || entry.front() != '.') return false;
  const std::size_t mark = entry.rfind(kTempMark);
  if (mark == std::string_view::npos || mark < 2) return false;
  std::string_view rest = entry.substr(mark + kTempMark.size());
  const std::size_t dot = rest.find('.');
  const std::string_view pid = rest.substr(0, dot);
  if (pid.empty()) return false;
  for (char c : pid) {
    if (c < '0' || c > '9') return false;
  }
  if (dot == std::string_view::npos) return true;
  const std::string_view random = rest.substr(dot + 1);
  if (random.empty()) return false;
  for (char c : random) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;  // nothing written and no error: the file can take no more
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> FindExisting(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::string whole(path);
  // Most names are already spelled as on the disk: one system call settles them.
  if (EntryExists(whole)) return whole;

  std::string found;
  std::size_t pos = 0;
  if (path.front() == '/') {
    found = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(pos, end - pos);
    const bool last = end == path.size();
    if (component.empty() || component == "." || component == "..") {
      found += component;
    } else {
      std::string exact = found + std::string(component);
      if (EntryExists(exact)) {
        found = std::move(exact);
      } else {
        std::optional<std::string> match = ScanForName(found, component);
        if (!match) return std::nullopt;
        found += *match;
      }
    }
    if (last) break;
    found += '/';
    pos = end + 1;
  }
  if (!EntryExists(found)) return std::nullopt;  // e.g. a file where a directory was needed
  return found;
}

std::string PathForNew(std::string_view path) {
  auto [dir, name] = SplitDirectory(path);
  if (dir.empty() || dir == "/") return std::string(path);
  std::optional<std::string> foundDir = FindExisting(std::string_view(dir).substr(0, dir.size() - 1));
  if (!foundDir) return std::string(path);
  return *foundDir + "/" + name;
}

bool FileExists(std::string_view path) {
  std::optional<std::string> found = FindExisting(path);
  if (!found) return false;
  struct stat st {};
  return ::stat(found->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

bool File::Read(std::size_t n, std::string& out) {
  out.clear();
  return ReadAppend(n, out);
}

bool File::ReadAppend(std::size_t n, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd_, out.data() + start + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      out.resize(start);
      return false;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(start + got);
  return true;
}

bool File::ReadAll(std::string& out, std::size_t maxBytes) {
  out.clear();
  constexpr std::size_t kPiece = 256 * 1024;
  // The size of the file is a hint only: it may grow or shrink while it is read.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && st.st_size > 0) {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at >= 0 && at < st.st_size) {
      out.reserve(std::min(maxBytes, static_cast<std::size_t>(st.st_size - at)));
    }
  }
  while (out.size() < maxBytes) {
    const std::size_t want = std::min(kPiece, maxBytes - out.size());
    const std::size_t had = out.size();
    out.resize(had + want);
    const ssize_t r = ::read(fd_, out.data() + had, want);
    if (r < 0) {
      out.resize(had);
      if (errno == EINTR) continue;
      return false;
    }
    out.resize(had + static_cast<std::size_t>(r));
    if (r == 0) break;
  }
  return true;
}

bool File::Write(std::string_view bytes) { return fd_ >= 0 && WriteAll(fd_, bytes); }

bool File::Seek(int64_t offset) {
  return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

int64_t File::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool File::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

void File::Close() {
  if (fd_ >= 0) {
    // Closing the last descriptor of the open file releases its lock, whatever close() reports.
    ::close(fd_);
    fd_ = -1;
  }
}

OpenResult OpenFile(std::string_view path, OpenMode mode, Share share, File& out) {
  out.Close();
  const bool creates = mode == OpenMode::Create || mode == OpenMode::Append;
  std::optional<std::string> found = FindExisting(path);
  if (!found && !creates) return OpenFault(OpenStatus::Missing, path, "no such file");
  const std::string target = found ? *found : PathForNew(path);

  int flags = O_CLOEXEC | O_NOCTTY;
  switch (mode) {
    case OpenMode::Read:
      flags |= O_RDONLY;
      break;
    case OpenMode::ReadWrite:
      flags |= O_RDWR;
      break;
    // No O_TRUNC: the file is emptied only once this open holds its lock.
    case OpenMode::Create:
      flags |= O_RDWR | O_CREAT;
      break;
    case OpenMode::Append:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
  }
  const int fd = RetryOpen(target, flags, 0666);
  if (fd < 0) {
    const int err = errno;
    return OpenFault((err == ENOENT && !creates) ? OpenStatus::Missing : OpenStatus::Failed, target,
                     ErrnoText(err));
  }

  auto fail = [&](OpenStatus status, std::string_view reason) {
    ::close(fd);
    return OpenFault(status, target, reason);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(OpenStatus::Failed, ErrnoText(errno));
  // A directory opens for reading on Linux; for the programs it is never a file.
  if (S_ISDIR(st.st_mode)) return fail(OpenStatus::Failed, ErrnoText(EISDIR));

  // Emptying a file is a write that no reader may see half of, so Create takes the exclusive lock
  // for it even when only a shared one was asked for, and keeps the shared one afterwards.
  const bool empties = mode == OpenMode::Create;
  const int lockOp = (share == Share::Exclusive || empties) ? LOCK_EX : LOCK_SH;
  if (RetryFlock(fd, lockOp | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) return fail(OpenStatus::Busy, "in use by another program");
    return fail(OpenStatus::Failed, ErrnoText(err));
  }
  if (empties) {
    if (::ftruncate(fd, 0) != 0) return fail(OpenStatus::Failed, ErrnoText(errno));
    if (share == Share::Shared && RetryFlock(fd, LOCK_SH | LOCK_NB) != 0) {
      const int err = errno;
      return fail(err == EWOULDBLOCK ? OpenStatus::Busy : OpenStatus::Failed, ErrnoText(err));
    }
  }
  out.fd_ = fd;
  return {};
}

OpenResult OpenRegularFile(std::string_view path, File& out) {
  out.Close();
  const std::optional<std::string> found = FindExisting(path);
  if (!found) return OpenFault(OpenStatus::Missing, path, "no such file");
  // Non-blocking, so that a FIFO under the name does not hold the open up.
  const int fd = RetryOpen(*found, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) {
    const int err = errno;
    return OpenFault(err == ENOENT ? OpenStatus::Missing : OpenStatus::Failed, *found,
                     err == ELOOP ? "a symbolic link" : ErrnoText(err), err == ELOOP);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool examined = st.st_mode != 0;
    const int err = errno;
    ::close(fd);
    return OpenFault(OpenStatus::Failed, *found, examined ? "not a regular file" : ErrnoText(err), examined);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || RetryFlock(fd, LOCK_SH | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return OpenFault(err == EWOULDBLOCK ? OpenStatus::Busy : OpenStatus::Failed, *found,
                     err == EWOULDBLOCK ? "in use by another program" : ErrnoText(err));
  }
  out.fd_ = fd;
  return {};
}

Replacement::Replacement() = default;

Replacement::Replacement(Replacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writeError_(other.writeError_),
      written_(other.written_),
      writebackFrom_(other.writebackFrom_),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    Abort();
    fd_ = std::exchange(other.fd_, -1);
    writeError_ = other.writeError_;
    written_ = other.written_;
    writebackFrom_ = other.writebackFrom_;
    temp_ = std::move(other.temp_);
    target_ = std::move(other.target_);
  }
  return *this;
}

Replacement::~Replacement() { Abort(); }

bool Replacement::Write(std::string_view bytes) {
  if (fd_ < 0 || writeError_ != 0) return false;
  if (!WriteAll(fd_, bytes)) {
    writeError_ = errno != 0 ? errno : EIO;
    return false;
  }
  written_ += static_cast<int64_t>(bytes.size());
  // A large file's data starts on its way to the disk while the rest is still being written, so
  // that the sync of the commit waits only for what is still in flight. This only starts the
  // writeback: it promises nothing, and the commit's sync still decides what is on the disk.
  // Errors here are no errors of the file (the commit's sync reports any).
  if (written_ - writebackFrom_ >= kWritebackStart) {
    ::sync_file_range(fd_, writebackFrom_, written_ - writebackFrom_, SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = written_;
  }
  return true;
}

void Replacement::Abort() {
  if (fd_ < 0) return;
  ::unlink(temp_.c_str());
  ::close(fd_);
  fd_ = -1;
}

Status<> Replacement::Commit(Sync sync) {
  if (fd_ < 0) return FileFault(target_, "no replacement under way");
  // errno is left as the failure set it, for a caller that asks LastFileFailure.
  auto fail = [&](const std::string& where, int err) {
    Abort();
    Failure failure = FileFault(where, ErrnoText(err));
    errno = err;
    return failure;
  };
  if (writeError_ != 0) return fail(temp_, writeError_);
  if (sync != Sync::None && ::fsync(fd_) != 0) return fail(temp_, errno);
  // Renamed while still open: the temporary's lock tells a sweep that its writer lives until the
  // name is gone. Its data is on the disk already (unless sync is None), so the close can no
  // longer lose any of it.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(target_, errno);
  ::close(std::exchange(fd_, -1));
  if (sync == Sync::Full) SyncDirectoryOf(target_);
  return {};
}

bool SyncDirectoryOf(std::string_view path) {
  // The rename is only as lasting as the directory entry; a file system that cannot sync a
  // directory has done all it can, so that is not a failure of the replacement.
  const std::string dir = SplitDirectory(path).first;
  const int dfd = RetryOpen(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dfd < 0) return false;
  const bool ok = ::fsync(dfd) == 0;
  ::close(dfd);
  return ok;
}

bool SyncFileSystemOf(std::string_view path) {
  const int fd = RetryOpen(std::string(path), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

Status<> BeginReplacement(std::string_view path, Replacement& out) {
  out.Abort();
  std::optional<std::string> found = FindExisting(path);
  const std::string target = found ? *found : PathForNew(path);
  auto [dir, name] = SplitDirectory(target);
  if (name.empty()) return FileFault(target, "no file name");
  std::string temp;
  Failure failure;
  const int fd = CreateTemporary(dir, name, temp, failure);
  if (fd < 0) return failure;
  // The new file keeps the permissions the sysop gave the old one.
  struct stat old {};
  if (found && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return FileFault(temp, ErrnoText(err));
    }
  }
  out.fd_ = fd;
  out.writeError_ = 0;
  out.written_ = 0;
  out.writebackFrom_ = 0;
  out.temp_ = std::move(temp);
  out.target_ = target;
  return {};
}

Status<> ReplaceFile(std::string_view path, std::string_view contents, Sync sync) {
  Replacement replacement;
  if (Status<> begun = BeginReplacement(path, replacement); !begun) return begun;
  replacement.Write(contents);
  return replacement.Commit(sync);
}

Status<> RemoveFile(std::string_view path) {
  std::optional<std::string> found = FindExisting(path);
  if (!found) return {};
  if (::unlink(found->c_str()) != 0 && errno != ENOENT) return FileFault(*found, ErrnoText(errno));
  return {};
}

int SweepDeadTemporaries(std::string_view directory) {
  const std::string dir(directory.empty() ? "." : directory);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  std::vector<std::string> candidates;
  while (const dirent* e = ::readdir(d)) {
    if (IsTemporaryName(e->d_name)) candidates.emplace_back(e->d_name);
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string& name : candidates) {
    const std::string path = dir + "/" + name;
    // Only regular files are ours; anything else by such a name is left for the sysop.
    const int fd = RetryOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) continue;
    struct stat st {};
    bool dead = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && RetryFlock(fd, LOCK_EX | LOCK_NB) == 0;
    // The older form took no lock: its process id is all there is to go by.
    if (dead && TemporaryOfOlderForm(name)) dead = !ProcessLives(TemporaryPid(name));
    struct stat named {};
    // Still the same file under the name (nobody renamed it in the meantime).
    if (dead && ::lstat(path.c_str(), &named) == 0 && named.st_ino == st.st_ino &&
        named.st_dev == st.st_dev && ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

std::string ProgramDir() {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "";
    if (static_cast<std::size_t>(n) < buf.size()) {
      const std::string exe(buf.data(), static_cast<std::size_t>(n));
      const std::size_t slash = exe.rfind('/');
      return slash == std::string::npos ? "" : exe.substr(0, slash + 1);
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace platform
