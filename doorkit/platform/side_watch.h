// A node that waits for its caller's key can sleep in a blocking read of the caller's socket, so
// that the key wakes the read itself and its echo goes out before anything else runs: a poll()
// over every descriptor costs each key a wake-up of its own. Whatever else that wait watches (the
// console, the sysop's watchers, the signal descriptor) is watched meanwhile by a second thread,
// which ends the read when one of them has something; the wait's deadline ends it by a timer.
//
// The read is ended by a signal of the watch's own, sent only while the node's thread is inside
// the read and blocked everywhere else, so that no other call of the node is ever interrupted.
// The thread keeps watching between waits: a wait on the same descriptors costs it nothing, and
// neither a key nor a deadline wakes it, so a wait costs the node no more wake-ups than poll().
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform {

struct SideWatchState;

// One per node; the thread starts at the first wait and stops with the watch.
struct SideWatch {
  std::unique_ptr<SideWatchState> state;

  SideWatch();
  ~SideWatch();
  SideWatch(const SideWatch&) = delete;
  SideWatch& operator=(const SideWatch&) = delete;
};

// Starts one wait: descriptors (below 0: skipped; at most kMaxWaitDescriptors) are watched for
// being readable, hung up or in error, until timeoutMs have passed. changes is the caller's count
// of the times any of its descriptors was closed or opened: a descriptor closed and opened again
// keeps its number, while a poll() already begun goes on watching the file it had, so the same
// numbers under another count are watched anew. False when the watch cannot run (no thread or
// timer could be made): the wait then goes the usual way.
bool SideWatchBegin(SideWatch& watch, std::span<const int> descriptors, uint64_t changes, int timeoutMs);
// The blocking read of the wait: recv() on a socket (on one found blocking), read() otherwise.
// Returns what that returns; -1 with errno EINTR when the watch ended it (or had already seen
// something). Only between SideWatchBegin and SideWatchEnd.
ssize_t SideWatchRead(SideWatch& watch, int fd, bool socket, void* buffer, std::size_t size);
// True once this wait's watch has seen something of its descriptors (a look that reads no clock,
// for the way from a key to its echo).
bool SideWatchFired(const SideWatch& watch);
// Ends the wait; ready (as long as the descriptors given to SideWatchBegin) says which of them the
// watch saw ready. Returns whether it saw anything or the time was up.
bool SideWatchEnd(SideWatch& watch, std::span<bool> ready);
// Called by a wait that goes the usual way: a deadline still set for a wait before is dropped.
void SideWatchRest(SideWatch& watch);

}  // namespace platform
