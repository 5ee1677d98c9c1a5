#include "doorkit/platform/watch_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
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

// Takes the name's lock without waiting; the descriptor, or -1 when another process holds it
// (errno EWOULDBLOCK) or on an error.
int TakeLock(const std::string& lockPath) {
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

bool MakeOwnerOnlyDirectory(const std::string& dir, std::string* error) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, SystemError("cannot make", dir));
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetError(error, dir + " is not a directory");
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    SetError(error, dir + " belongs to another user");
    return false;
  }
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    SetError(error, SystemError("cannot make owner-only", dir));
    return false;
  }
  return true;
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
    // The name is ours for as long as the lock is held, so the file at it is this socket.
    if (!path_.empty()) ::unlink(path_.c_str());
    CloseIfOpen(fd_);
  }
  CloseIfOpen(lockFd_);
}

bool OpenWatchListener(const std::string& dir, std::string_view name, WatchListener& out,
                       std::string* error) {
  out.Close();
  if (!MakeOwnerOnlyDirectory(dir, error)) return false;
  const std::string lockPath = WatchLockPath(dir, name);
  int lockFd = TakeLock(lockPath);
  if (lockFd < 0) {
    SetError(error, errno == EWOULDBLOCK ? "another running node is called " + std::string(name)
                                         : SystemError("cannot lock", lockPath));
    return false;
  }
  const std::string path = WatchSocketPath(dir, name);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // The lock is ours, so whatever node made this socket is gone.
    if (!S_ISSOCK(st.st_mode)) {
      SetError(error, path + " is in the way (not a socket)");
      ::close(lockFd);
      return false;
    }
    ::unlink(path.c_str());
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  int dirFd = -1;
  if (fd < 0 || !AddressOf(path, addr, dirFd)) {
    SetError(error, SystemError("cannot make a socket at", path));
    CloseIfOpen(fd);
    CloseIfOpen(dirFd);
    ::close(lockFd);
    return false;
  }
  // Owner-only from the moment it exists: the directory keeps others out as well.
  const mode_t oldMask = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(oldMask);
  CloseIfOpen(dirFd);
  if (!bound || ::listen(fd, 8) != 0) {
    SetError(error, SystemError("cannot listen at", path));
    if (bound) ::unlink(path.c_str());
    ::close(fd);
    ::close(lockFd);
    return false;
  }
  ::chmod(path.c_str(), 0600);
  out.fd_ = fd;
  out.lockFd_ = lockFd;
  out.path_ = path;
  return true;
}

int AcceptWatcher(int listenFd) {
  if (listenFd < 0) return -1;
  for (;;) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      // A few full pictures in flight and no more: a watcher that stops reading is found out soon
      // and costs the node little memory in the kernel.
      const int size = kWatcherSendBuffer;
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    if (fd >= 0 || errno != EINTR) return fd;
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

WatchConnect ConnectWatchSocket(const std::string& path, int& fd, std::string* error) {
  fd = -1;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    SetError(error, SystemError("no node at", path));
    return errno == ENOENT ? WatchConnect::Missing : WatchConnect::Failed;
  }
  if (!S_ISSOCK(st.st_mode)) {
    SetError(error, path + " is not a socket");
    return WatchConnect::Failed;
  }
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  int dirFd = -1;
  if (s < 0 || !AddressOf(path, addr, dirFd)) {
    SetError(error, SystemError("cannot reach", path));
    CloseIfOpen(s);
    CloseIfOpen(dirFd);
    return WatchConnect::Failed;
  }
  int rc;
  do {
    rc = ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  const int saved = errno;
  CloseIfOpen(dirFd);
  if (rc != 0) {
    ::close(s);
    errno = saved;
    SetError(error, SystemError("cannot connect to", path));
    return saved == ECONNREFUSED ? WatchConnect::Stale : WatchConnect::Failed;
  }
  fd = s;
  return WatchConnect::Connected;
}

std::vector<std::string> ListWatchSockets(const std::string& dir, std::string* error) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    if (errno != ENOENT) SetError(error, SystemError("cannot read", dir));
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
  const std::string lockPath = WatchLockPath(dir, name);
  const int lockFd = TakeLock(lockPath);
  if (lockFd < 0) return;  // a node holds it (or is starting): its socket is its business
  const std::string path = WatchSocketPath(dir, name);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  ::unlink(lockPath.c_str());
  ::close(lockFd);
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

void CloseWatchDescriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

int ProcessId() { return static_cast<int>(::getpid()); }

}  // namespace platform
