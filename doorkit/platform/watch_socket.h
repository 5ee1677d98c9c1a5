// The Unix-domain sockets through which a running node offers its local screen to watchers on the
// same machine. Each node has one socket in a run directory that only its user may enter, beside
// a lock file that the node holds for its whole life: whoever holds the lock owns the socket's
// name, so a socket left behind by a killed node (whose lock the kernel has released) is known to
// be stale and is replaced, never taken for a live node. A peer is accepted only when the kernel
// says it runs as the node's own user or as root, and the same holds the other way: a watcher
// connects only to a socket file of its own user (or root) and talks only to a node process the
// kernel says runs as one of them. A run directory or a lock file of another user, or one that
// others may write, is never used: whatever another user could have put there is not a node.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/platform/outcome.h"

namespace platform {

enum class WatchListen {
  Listening,
  NameTaken,  // another live node holds the name
  Untrusted,  // the run directory or the lock is another user's, or others may write it
  Failed,     // something else stands at the socket's path, or a system error
};

// Why a node does not listen: NameTaken, Untrusted or Failed, with the reason (for Untrusted, how
// the sysop mends it).
struct WatchListenFailure : Failure {
  WatchListen kind = WatchListen::Failed;
};
using WatchListening = Status<WatchListenFailure>;
// Listening, or the failure's kind.
inline WatchListen StatusOf(const WatchListening& listening) {
  return listening.ok() ? WatchListen::Listening : listening.failure().kind;
}

// Whether a name comes back: a node number does (the next node of that number takes the lock file
// over); a process id does not, and its lock file goes when the listener is closed.
enum class NameUse { Reused, Once };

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
  friend WatchListening OpenWatchListener(const std::string&, std::string_view, WatchListener&, NameUse);
  friend int AcceptWatcher(WatchListener&, std::size_t, bool*);
  int fd_ = -1;
  int lockFd_ = -1;
  int reserveFd_ = -1;  // given up for a moment when no descriptor is left to accept with
  bool removeLock_ = false;
  std::string path_;
  std::string lockPath_;
};

// The socket file and the lock file of the node called name in dir.
std::string WatchSocketPath(const std::string& dir, std::string_view name);
std::string WatchLockPath(const std::string& dir, std::string_view name);

// Makes dir (owner-only; an existing one of this user that only its owner may write is set
// owner-only), takes the node's lock without waiting, replaces a stale socket file and listens.
WatchListening OpenWatchListener(const std::string& dir, std::string_view name, WatchListener& out,
                                 NameUse use = NameUse::Reused);

inline constexpr int kNoWatcherWaiting = -1;
inline constexpr int kWatcherTurnedAway = -2;  // taken and closed at once: no descriptor to spare
inline constexpr int kAcceptFailed = -3;       // the listener is unusable for now; try later

// The next waiting connection, non-blocking, or one of the three above. *crowded is set when the
// connection leaves fewer than keepFree descriptors free below the process's limit: the caller
// says so to the peer and closes it. A connection that finds no descriptor at all is taken on the
// descriptor the listener keeps in reserve and closed at once, so that a full descriptor table
// never leaves it waiting (and every wait waking for it) for ever.
int AcceptWatcher(WatchListener& listener, std::size_t keepFree = 0, bool* crowded = nullptr);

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
  Stale,         // a socket file with no node behind it
  Missing,       // no such socket
  NotAnswering,  // a node that takes no connections now (stopped, or its queue full)
  Untrusted,     // the socket file or the process behind it is not of this user or root
  Failed,        // anything else (no permission, ...)
};

// Why a connection to a node was not made: any kind but Connected, with the reason.
struct WatchConnectFailure : Failure {
  WatchConnect kind = WatchConnect::Failed;
};
using WatchConnection = Status<WatchConnectFailure>;
// Connected, or the failure's kind.
inline WatchConnect StatusOf(const WatchConnection& connection) {
  return connection.ok() ? WatchConnect::Connected : connection.failure().kind;
}

// Connects to a node's socket without waiting; fd (non-blocking) is set when it is made.
WatchConnection ConnectWatchSocket(const std::string& path, int& fd);

// The names of the nodes that have a socket file in dir, sorted; empty when dir is missing. Fails
// when dir is there but cannot be read.
Result<std::vector<std::string>> ListWatchSockets(const std::string& dir);

// Removes the socket file and the lock file of name when no node holds its lock (a node that was
// killed), for names that no later node reuses; a numbered node's socket is left for the next
// node of that number to replace. Nothing is removed in a directory that is not trusted.
void ReclaimStaleSocket(const std::string& dir, std::string_view name);
// The same for every name starting with prefix that has a socket or a lock file in dir.
void SweepStaleNames(const std::string& dir, std::string_view prefix);

// Writes line and a line end on standard error, unless standard error is the file of callerFd
// (the caller's line, when the caller is on standard input and output).
void WarnOnStandardError(std::string_view line, int callerFd);

// Writes what the socket takes now, never waiting: the bytes written, 0 when it takes none now,
// -1 when the peer is gone.
long SendSome(int fd, std::string_view bytes);
// Appends what has arrived, never waiting: the bytes read, 0 when nothing is waiting, -1 when
// the peer has closed or is gone.
long ReceiveSome(int fd, std::string& out);

// Whether fd can be read (or has hung up) within timeoutMs.
bool ReadableWithin(int fd, int timeoutMs);
// Sleeps until one of fds can be read (or has hung up), at most timeoutMs.
void WaitAnyReadable(const std::vector<int>& fds, int timeoutMs);

// Closes a descriptor this module handed out.
void CloseWatchDescriptor(int fd);

// This process's id, for the name of a node that has no number.
int ProcessId();

}  // namespace platform
