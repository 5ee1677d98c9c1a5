// The watcher's end of a node's watch socket (doorkit/watch_node.h): lists the live nodes of a run
// directory, or attaches to one and shows its local screen on this terminal with the console's
// renderer while the sysop's keys go to the node as its local keyboard. Ctrl+] detaches and leaves
// the node as it was. Short notices of the node ("watching only", Alt+J refused) show on row 24
// for a few seconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/platform/video.h"
#include "doorkit/watch_protocol.h"

namespace doorkit {

inline constexpr char kWatchDetachKey = '\x1d';  // Ctrl+]
// How long a listing waits for the nodes' answers, all asked at once.
inline constexpr int kListAnswerMs = 1000;

// A text a node sent (code page 437) as this terminal shows it: every control byte left out, so
// that nothing a node says can act on the sysop's terminal, and the rest as UTF-8.
std::string ShownNodeText(std::string_view cp437Text);

// The listing's line of a node that answered.
std::string ListingLine(const WatchInfo& info);

// What a watcher keeps of the node it watches.
struct WatchView {
  platform::VideoMemory node;  // the node's screen as it was last sent
  std::string notice;          // code page 437, control bytes left out
  int64_t noticeUntilMs = 0;
  bool holdsKeyboard = false;
  std::string endReason;
  bool ended = false;
};

// Takes the node's whole messages off the front of in and applies them (nowMs: the time a notice
// shows from); false when the node's line is broken.
bool TakeNodeMessages(WatchView& view, std::string& in, int64_t nowMs);
// The picture the watcher's terminal shows at nowMs: the node's screen with a notice over row 24.
platform::VideoMemory ShownPicture(const WatchView& view, int64_t nowMs);

// Prints one line a live node (name, caller, screen, minutes left) on standard output, all nodes
// asked at once: one that does not answer within kListAnswerMs is listed as not answering. Stale
// sockets of killed nodes are passed over (and those no later node reuses are removed); a socket
// of another user is passed over with a warning on standard error. Returns the exit status: 0.
int ListWatchedNodes(const std::string& runDir);

// Attaches to node ("1" for node 1, or the name the listing gives, such as "pid4242") and runs
// until the sysop detaches or the node ends. Returns 0 then, 1 when the node cannot be watched
// (none of that name, refused, no terminal); the reason goes to standard error.
int AttachToNode(const std::string& runDir, std::string_view node);

}  // namespace doorkit
