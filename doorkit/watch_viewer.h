// The watcher's end of a node's watch socket (doorkit/watch_node.h): lists the live nodes of a run
// directory, or attaches to one and shows its local screen on this terminal with the console's
// renderer while the sysop's keys go to the node as its local keyboard. Ctrl+] detaches and leaves
// the node as it was. Short notices of the node ("watching only", Alt+J refused) show on row 24
// for a few seconds.
#pragma once

#include <string>
#include <string_view>

namespace doorkit {

inline constexpr char kWatchDetachKey = '\x1d';  // Ctrl+]

// Prints one line a live node (name, caller, screen, minutes left) on standard output; stale
// sockets of killed nodes are passed over (and those no later node reuses are removed). Returns
// the exit status: 0.
int ListWatchedNodes(const std::string& runDir);

// Attaches to node ("1" for node 1, or the name the listing gives, such as "pid4242") and runs
// until the sysop detaches or the node ends. Returns 0 then, 1 when the node cannot be watched
// (none of that name, refused, no terminal); the reason goes to standard error.
int AttachToNode(const std::string& runDir, std::string_view node);

}  // namespace doorkit
