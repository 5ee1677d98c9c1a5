// A running node's local screen offered to watchers: the sysop, on any terminal of the machine,
// sees the screen the node keeps and types on its local keyboard (doorkit/watch_viewer.h is the
// other end). The node listens on a socket of its own in the run directory "nodes" of the game
// directory; peers of another user than the node's (root aside) are refused and logged in
// nodes/watch.log. One watcher at a time holds the keyboard: the first to attach, and when it
// leaves, the one that has watched longest. Everything here runs inside the kit's own steps: the
// listener and each watcher are sources of the kit's wait (read when it finds them ready), a frame
// held back is one of its deadlines, and the flush before every wait publishes the screen. No write ever
// waits: a watcher that stops reading has its updates dropped and gets a full picture once it reads again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/kit_state.h"
#include "doorkit/platform/video.h"
#include "doorkit/platform/watch_socket.h"

namespace doorkit {

inline constexpr int kFrameMs = 15;
// A connection says hello within this time or is closed: it holds a descriptor and a place.
inline constexpr int kHelloMs = 5000;
// Connections at one time, listings and those that have not said hello yet included; the next
// one is told so and closed.
inline constexpr std::size_t kMaxWatchers = 16;
// Descriptors left free for the game's own files whatever comes to the socket: the score update
// opens several at once.
inline constexpr std::size_t kDescriptorsKept = 16;
// After an accept that failed for want of resources the listener is left alone this long, so
// that a wait never wakes for it again and again.
inline constexpr int kAcceptPauseMs = 1000;

struct Watcher {
  int fd = -1;
  uint64_t id = 0;
  std::string in;   // bytes received, not yet a whole message
  std::string out;  // bytes to send; a frame is only queued when this is empty
  bool attached = false;
  bool greeted = false;   // a hello has come
  int64_t helloByMs = 0;  // the kit's clock: closed when no hello has come by then
  bool leaving = false;   // closed once out is sent (a listing, a refusal)
  bool gone = false;
  bool needFull = true;         // the next frame is a full picture
  platform::VideoMemory shown;  // what the last queued frame shows
  platform::WaitId waitId = 0;  // its source in the kit's wait
};

struct WatchNode {
  WatchNode() = default;
  WatchNode(const WatchNode&) = delete;
  WatchNode& operator=(const WatchNode&) = delete;
  ~WatchNode() {
    for (const Watcher& x : watchers) platform::CloseWatchDescriptor(x.fd);
  }

  platform::WatchListener listener;
  std::string dir;    // the run directory
  std::string name;   // the socket's name in it ("node1", "pid4242")
  std::string label;  // the node as the listing shows it ("1", "pid4242")
  std::string activity = "start-up";
  std::string caller;  // the caller's name; empty: the status row's text
  std::vector<Watcher> watchers;
  uint64_t nextId = 1;
  uint64_t holder = 0;              // the watcher that holds the keyboard; 0 none
  platform::WaitId listenerId = 0;  // the listener's source in the kit's wait
  platform::WaitId frameId = 0;     // the deadline of a frame held back
  platform::WaitId helloId = 0;     // the deadline of a hello or of a pause in accepting
  // Frames go out at most every frameMs: a caller typing fast costs one frame a few keys, not one
  // a key. A change held back is sent when the time comes, the wait waking for it.
  int frameMs = kFrameMs;
  int64_t lastFrameMs = 0;  // steady clock
  bool framePending = false;
  std::size_t awaitingHello = 0;    // connections that have not said hello yet
  int64_t acceptPausedUntilMs = 0;  // the kit's clock; 0: the listener is watched
};

// The run directory of the game directory dir (ending in "/").
std::string WatchRunDirectory(const std::string& gameDir);
// The socket name of a node: "node" + number when nodeNumber is a number of 1 to 9999 (so that
// nothing a drop file says can reach outside the run directory), else "pid" + the process id.
std::string WatchNodeName(std::string_view nodeNumber);

// Starts listening for watchers in the run directory of the program's directory. A node that
// cannot (another live node of that number, no permission) goes on without, and says so in the
// log.
void OfferLocalScreen(DoorKit& kit, std::string_view nodeNumber);
// The same in a run directory of the caller's choosing (tests).
void OfferLocalScreenIn(DoorKit& kit, const std::string& runDir, std::string_view nodeNumber);

// Where the caller is ("main menu", "puzzle", ...) and who the caller is, for the listing.
void SetWatchActivity(DoorKit& kit, std::string_view activity);
void SetWatchCaller(DoorKit& kit, std::string_view name);

// Sends each watcher what changed on the local screen since its last frame. Part of the flush;
// now sends it even when the last frame went out less than a frame's time ago (before a pause,
// which does not wake for a frame that is due).
void PublishToWatchers(DoorKit& kit, bool now = false);
// Tells every watcher the node ends, then closes everything and removes the socket.
void EndWatch(DoorKit& kit, std::string_view reason);

}  // namespace doorkit
