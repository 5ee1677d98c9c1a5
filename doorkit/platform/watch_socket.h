// The Unix-domain sockets through which a running node offers its local screen to watchers on the
// same machine. Each node has one socket in a run directory that only its user may enter, beside
// a lock file that the node holds for its whole life: whoever holds the lock owns the socket's
// name, so a socket left behind by a killed node (whose lock the kernel has released) is known to
// be stale and is replaced, never taken for a live node. A peer is accepted only when the kernel
// says it runs as the node's own user or as root.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A node's listening socket and its lock. Closing (or destroying) it removes the socket file.
class WatchListener {
 public:
  WatchListener() = default;
  WatchListener(const WatchListener&) = delete;
  WatchListener& operator=(const WatchListener&) = delete;
  ~WatchListener() { Close(); }

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  // Removes the socket file, closes the socket and lets go of the lock.
  void Close();

 private:
  friend bool OpenWatchListener(const std::string&, std::string_view, WatchListener&, std::string*);
  int fd_ = -1;
  int lockFd_ = -1;
  std::string path_;
};

// The socket file and the lock file of the node called name in dir.
std::string WatchSocketPath(const std::string& dir, std::string_view name);
std::string WatchLockPath(const std::string& dir, std::string_view name);

// Makes dir (owner-only; an existing one of this user is set owner-only), takes the node's lock
// without waiting, replaces a stale socket file and listens. False, with *error saying why, when
// another live node holds the name, when something other than a socket stands at its path, or on
// any system error.
bool OpenWatchListener(const std::string& dir, std::string_view name, WatchListener& out,
                       std::string* error = nullptr);

// The next waiting connection, non-blocking; -1 when none is waiting.
int AcceptWatcher(int listenFd);

struct PeerCredentials {
  bool known = false;
  uid_t uid = 0;
  pid_t pid = 0;
};

// The user and process the kernel recorded for the peer of a Unix-domain socket.
PeerCredentials PeerOf(int fd);
// The node's own user or root.
bool PeerTrusted(const PeerCredentials& peer);

enum class WatchConnect {
  Connected,
  Stale,    // a socket file with no node behind it
  Missing,  // no such socket
  Failed,   // anything else (no permission, ...)
};

// Connects to a node's socket (blocking descriptor); fd is set on Connected.
WatchConnect ConnectWatchSocket(const std::string& path, int& fd, std::string* error = nullptr);

// The names of the nodes that have a socket file in dir, sorted; empty when dir is missing, and
// then also when it cannot be read, with *error saying why.
std::vector<std::string> ListWatchSockets(const std::string& dir, std::string* error = nullptr);

// Removes the socket file and the lock file of name when no node holds its lock (a node that was
// killed), for names that no later node reuses; a numbered node's socket is left for the next
// node of that number to replace.
void ReclaimStaleSocket(const std::string& dir, std::string_view name);

// Writes what the socket takes now, never waiting: the bytes written, 0 when it takes none now,
// -1 when the peer is gone.
long SendSome(int fd, std::string_view bytes);
// Appends what has arrived, never waiting: the bytes read, 0 when nothing is waiting, -1 when
// the peer has closed or is gone.
long ReceiveSome(int fd, std::string& out);

// Whether fd can be read (or has hung up) within timeoutMs.
bool ReadableWithin(int fd, int timeoutMs);

// Closes a descriptor this module handed out.
void CloseWatchDescriptor(int fd);

// This process's id, for the name of a node that has no number.
int ProcessId();

}  // namespace platform
