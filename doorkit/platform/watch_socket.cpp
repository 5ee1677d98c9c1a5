#include "doorkit/platform/watch_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr std::string_view kSocketSuffix = ".sock";
constexpr std::string_view kLockSuffix = ".lock";
constexpr int kWatcherSendBuffer = 32 * 1024;

std::string SystemError(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// A socket address for path. Paths longer than a socket address holds go through the directory's
// descriptor under /proc/self/fd, which dirFd (closed by the caller) then holds.
bool AddressOf(const std::string& path, sockaddr_un& addr, int& dirFd) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  dirFd = -1;
  std::string name = path;
  if (name.size() >= sizeof addr.sun_path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    dirFd = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    name = "/proc/self/fd/" + std::to_string(dirFd) + path.substr(slash);
    if (name.size() >= sizeof addr.sun_path) return false;
  }
  std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
  return true;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string MendAdvice(const std::string& dir) {
  return "; mend it: with no node running, remove " + dir + " (rm -r " + dir +
         "): the next node makes it anew, owner-only";
}

// Whether a file or directory could hold anything another user put there: not of this user, or
// writable by others. Root's own files count as this user's for a root-run node only.
bool Foreign(const struct stat& st) { return st.st_uid != ::geteuid() || (st.st_mode & 0022) != 0; }

std::string OwnerText(const struct stat& st) {
  if (st.st_uid != ::geteuid()) return "belongs to user " + std::to_string(st.st_uid);
  return "can be written by other users";
}

enum class LockTake { Taken, Busy, Untrusted, Failed };

// Takes the name's lock without waiting. The lock file must be a plain file of this user that no
// one else may write: a lock another user made could be held by an impostor for ever. A lock file
// removed by a sweep between the open and the lock is opened again, so that two processes never
// hold locks on two different files of one name.
LockTake TakeLock(const std::string& lockPath, int& lockFd, std::string* error) {
  lockFd = -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
      SetError(error, SystemError("cannot lock", lockPath));
      return LockTake::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || Foreign(st)) {
      SetError(error,
               lockPath + (S_ISREG(st.st_mode) ? " " + OwnerText(st) : std::string(" is not a plain file")));
      ::close(fd);
      return LockTake::Untrusted;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int saved = errno;
      ::close(fd);
      if (saved == EWOULDBLOCK) return LockTake::Busy;
      errno = saved;
      SetError(error, SystemError("cannot lock", lockPath));
      return LockTake::Failed;
    }
    struct stat now {};
    if (::stat(lockPath.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
      lockFd = fd;
      return LockTake::Taken;
    }
    ::close(fd);
  }
  SetError(error, lockPath + " keeps being removed");
  return LockTake::Failed;
}

// A run directory this user may trust: its own (not a link), and writable by no one else.
bool TrustedDirectory(const std::string& dir, std::string* error) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    SetError(error, SystemError("cannot look at", dir));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetError(error, dir + " is not a directory");
    return false;
  }
  if (Foreign(st)) {
    SetError(error, dir + " " + OwnerText(st));
    return false;
  }
  return true;
}

enum class DirMake { Made, Untrusted, Failed };

DirMake MakeOwnerOnlyDirectory(const std::string& dir, std::string* error) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, SystemError("cannot make", dir));
    return DirMake::Failed;
  }
  if (!TrustedDirectory(dir, error)) return DirMake::Untrusted;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0 && (st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    SetError(error, SystemError("cannot make owner-only", dir));
    return DirMake::Failed;
  }
  return DirMake::Made;
}

}  // namespace

std::string WatchSocketPath(const std::string& dir, std::string_view name) {
  return dir + "/" + std::string(name) + std::string(kSocketSuffix);
}

std::string WatchLockPath(const std::string& dir, std::string_view name) {
  return dir + "/" + std::string(name) + std::string(kLockSuffix);
}

void WatchListener::Close() {
  if (fd_ >= 0) {
    // The name is ours for as long as the lock is held, so the files at it are this node's.
    if (!path_.empty()) ::unlink(path_.c_str());
    if (removeLock_ && lockFd_ >= 0) ::unlink(lockPath_.c_str());
    CloseIfOpen(fd_);
  }
  CloseIfOpen(lockFd_);
  CloseIfOpen(reserveFd_);
  removeLock_ = false;
}

WatchListening OpenWatchListener(const std::string& dir, std::string_view name, WatchListener& out,
                                 NameUse use) {
  out.Close();
  std::string why;
  switch (MakeOwnerOnlyDirectory(dir, &why)) {
    case DirMake::Made:
      break;
    case DirMake::Untrusted:
      why += MendAdvice(dir);
      return WatchListenFailure{{why}, WatchListen::Untrusted};
    case DirMake::Failed:
      return WatchListenFailure{{why}, WatchListen::Failed};
  }
  const std::string lockPath = WatchLockPath(dir, name);
  int lockFd = -1;
  switch (TakeLock(lockPath, lockFd, &why)) {
    case LockTake::Taken:
      break;
    case LockTake::Busy:
      why = "another running node is called " + std::string(name);
      return WatchListenFailure{{why}, WatchListen::NameTaken};
    case LockTake::Untrusted:
      why += MendAdvice(dir);
      return WatchListenFailure{{why}, WatchListen::Untrusted};
    case LockTake::Failed:
      return WatchListenFailure{{why}, WatchListen::Failed};
  }
  const std::string path = WatchSocketPath(dir, name);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // The lock is ours, so whatever node made this socket is gone.
    if (!S_ISSOCK(st.st_mode)) {
      why = path + " is in the way (not a socket)";
      ::close(lockFd);
      return WatchListenFailure{{why}, WatchListen::Failed};
    }
    ::unlink(path.c_str());
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  int dirFd = -1;
  if (fd < 0 || !AddressOf(path, addr, dirFd)) {
    why = SystemError("cannot make a socket at", path);
    CloseIfOpen(fd);
    CloseIfOpen(dirFd);
    ::close(lockFd);
    return WatchListenFailure{{why}, WatchListen::Failed};
  }
  // Owner-only from the moment it exists: the directory keeps others out as well.
  const mode_t oldMask = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(oldMask);
  CloseIfOpen(dirFd);
  if (!bound || ::listen(fd, 8) != 0) {
    why = SystemError("cannot listen at", path);
    if (bound) ::unlink(path.c_str());
    ::close(fd);
    ::close(lockFd);
    return WatchListenFailure{{why}, WatchListen::Failed};
  }
  ::chmod(path.c_str(), 0600);
  out.fd_ = fd;
  out.lockFd_ = lockFd;
  out.reserveFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  out.removeLock_ = use == NameUse::Once;
  out.path_ = path;
  out.lockPath_ = lockPath;
  return {};
}

int AcceptWatcher(WatchListener& listener, std::size_t keepFree, bool* crowded) {
  if (crowded) *crowded = false;
  if (listener.fd_ < 0) return kNoWatcherWaiting;
  for (;;) {
    const int fd = ::accept4(listener.fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      // A few full pictures in flight and no more: a watcher that stops reading is found out soon
      // and costs the node little memory in the kernel.
      const int size = kWatcherSendBuffer;
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      rlimit limit{};
      if (crowded && keepFree > 0 && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
          limit.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(fd) + keepFree >= limit.rlim_cur) {
        *crowded = true;
      }
      return fd;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return kNoWatcherWaiting;
    if ((errno == EMFILE || errno == ENFILE) && listener.reserveFd_ >= 0) {
      // The connection stays queued until it is taken, and the listener stays ready for every
      // wait: take it on the reserve's descriptor, close it, and keep the reserve again.
      CloseIfOpen(listener.reserveFd_);
      const int taken = ::accept4(listener.fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (taken >= 0) ::close(taken);
      listener.reserveFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (taken >= 0) return kWatcherTurnedAway;
    }
    return kAcceptFailed;
  }
}

PeerCredentials PeerOf(int fd) {
  PeerCredentials peer;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred) {
    peer.known = true;
    peer.uid = cred.uid;
    peer.pid = cred.pid;
  }
  return peer;
}

bool PeerTrusted(const PeerCredentials& peer) {
  return peer.known && (peer.uid == ::geteuid() || peer.uid == 0);
}

WatchConnection ConnectWatchSocket(const std::string& path, int& fd) {
  fd = -1;
  std::string why;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    const WatchConnect kind = errno == ENOENT ? WatchConnect::Missing : WatchConnect::Failed;
    why = SystemError("no node at", path);
    return WatchConnectFailure{{why}, kind};
  }
  if (!S_ISSOCK(st.st_mode)) {
    why = path + " is not a socket";
    return WatchConnectFailure{{why}, WatchConnect::Failed};
  }
  // Another user's socket may be anyone's program: it is never sent this user's keys.
  if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    why = path + " belongs to user " + std::to_string(st.st_uid) + ", not to this user or root";
    return WatchConnectFailure{{why}, WatchConnect::Untrusted};
  }
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  int dirFd = -1;
  if (s < 0 || !AddressOf(path, addr, dirFd)) {
    why = SystemError("cannot reach", path);
    CloseIfOpen(s);
    CloseIfOpen(dirFd);
    return WatchConnectFailure{{why}, WatchConnect::Failed};
  }
  // Never waits: a node that does not take connections (stopped, or its queue full) is not
  // answering, and the others are looked at all the same.
  int rc;
  do {
    rc = ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  const int saved = errno;
  CloseIfOpen(dirFd);
  if (rc != 0) {
    ::close(s);
    errno = saved;
    why = SystemError("cannot connect to", path);
    if (saved == ECONNREFUSED) return WatchConnectFailure{{why}, WatchConnect::Stale};
    if (saved == EAGAIN || saved == EINPROGRESS)
      return WatchConnectFailure{{why}, WatchConnect::NotAnswering};
    return WatchConnectFailure{{why}, WatchConnect::Failed};
  }
  // The file may be this user's and still have another's process behind it (a socket renamed
  // into place): the kernel's word on the listening process decides.
  const PeerCredentials peer = PeerOf(s);
  if (!PeerTrusted(peer)) {
    ::close(s);
    why = path + " is answered by " +
          (peer.known ? "a process of user " + std::to_string(peer.uid) : std::string("an unknown process")) +
          ", not of this user or root";
    return WatchConnectFailure{{why}, WatchConnect::Untrusted};
  }
  fd = s;
  return {};
}

Result<std::vector<std::string>> ListWatchSockets(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    if (errno != ENOENT) return Failure{SystemError("cannot read", dir)};
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view file = e->d_name;
    if (file.size() > kSocketSuffix.size() && file.ends_with(kSocketSuffix)) {
      names.emplace_back(file.substr(0, file.size() - kSocketSuffix.size()));
    }
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void ReclaimStaleSocket(const std::string& dir, std::string_view name) {
  if (!TrustedDirectory(dir, nullptr)) return;
  const std::string lockPath = WatchLockPath(dir, name);
  int lockFd = -1;
  // A node holds it (or is starting): its socket is its business.
  if (TakeLock(lockPath, lockFd, nullptr) != LockTake::Taken) return;
  const std::string path = WatchSocketPath(dir, name);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  ::unlink(lockPath.c_str());
  ::close(lockFd);
}

void SweepStaleNames(const std::string& dir, std::string_view prefix) {
  if (!TrustedDirectory(dir, nullptr)) return;
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      std::string_view file = e->d_name;
      if (!file.starts_with(prefix)) continue;
      for (const std::string_view suffix : {kSocketSuffix, kLockSuffix}) {
        if (file.size() > prefix.size() + suffix.size() && file.ends_with(suffix))
          names.emplace_back(file.substr(0, file.size() - suffix.size()));
      }
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) ReclaimStaleSocket(dir, name);
}

void WarnOnStandardError(std::string_view line, int callerFd) {
  struct stat err {
  }, caller{};
  if (::fstat(2, &err) != 0) return;
  if (callerFd >= 0 && ::fstat(callerFd, &caller) == 0 && caller.st_dev == err.st_dev &&
      caller.st_ino == err.st_ino) {
    return;
  }
  std::string text(line);
  text += '\n';
  [[maybe_unused]] const ssize_t n = ::write(2, text.data(), text.size());
}

long SendSome(int fd, std::string_view bytes) {
  if (bytes.empty()) return 0;
  for (;;) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

long ReceiveSome(int fd, std::string& out) {
  char buffer[4096];
  long total = 0;
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      total += n;
      if (static_cast<std::size_t>(n) < sizeof buffer) return total;
      continue;
    }
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return total;
    return -1;
  }
}

bool ReadableWithin(int fd, int timeoutMs) {
  pollfd pfd{fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&pfd, 1, timeoutMs);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return false;
  }
}

void WaitAnyReadable(const std::vector<int>& fds, int timeoutMs) {
  std::vector<pollfd> pfds;
  pfds.reserve(fds.size());
  for (const int fd : fds) pfds.push_back({fd, POLLIN, 0});
  // A signal ends the sleep early; the caller looks again.
  ::poll(pfds.data(), pfds.size(), timeoutMs);
}

void CloseWatchDescriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

int ProcessId() { return static_cast<int>(::getpid()); }

}  // namespace platform
