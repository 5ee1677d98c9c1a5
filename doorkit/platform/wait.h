// The one wait of a node: every source it waits on (the caller's connection, the sysop's console,
// the watch socket and each watcher) is registered here with what to do when it is ready, and every
// deadline (the call clock, a key in hand, a frame due) with how long until it is due and what to do
// then. A wait makes one poll(); the session's signals are one of its sources (signals.h), so a
// signal that came just before the wait still ends it at once. Only the descriptors poll() says
// are ready are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "doorkit/platform/bios_clock.h"

namespace platform {

// What a registration is known by, to take it back; 0 is none.
using WaitId = uint64_t;

struct Wait {
  struct Source {
    WaitId id = 0;
    // The descriptor to watch now, or -1: nothing to watch. A source without a descriptor is
    // looked at (onReady) on every wait, as a test's scripted connection is.
    std::function<int()> descriptor;
    std::function<void()> onReady;
  };
  struct Deadline {
    WaitId id = 0;
    // Milliseconds until it is due (0: due now, below 0: nothing due).
    std::function<int()> msLeft;
    std::function<void()> onDue;  // may be empty: the loop that waited looks after the wait
  };
  std::vector<Source> sources;
  std::vector<Deadline> deadlines;
  WaitId lastId = 0;
};

// Registers a descriptor source; returns its id.
WaitId AddWaitSource(Wait& wait, std::function<int()> descriptor, std::function<void()> onReady);
// Registers a deadline; returns its id.
WaitId AddWaitDeadline(Wait& wait, std::function<int()> msLeft, std::function<void()> onDue = {});
// Takes a source or a deadline back (safe from inside a handler, and for an id already taken).
void RemoveWait(Wait& wait, WaitId id);

// Sleeps until a source is ready, a signal comes, a deadline is due or maxMs have passed, then runs
// the handlers of the ready sources and of the deadlines that are due. maxMs of 0 only looks.
// With a driven clock nothing blocks: the clock is moved on a tick at a time, the sources looked
// at after each, until something is ready or due. Returns whether a source was ready.
bool RunWait(Wait& wait, BiosClock& clock, int maxMs);

// RunWait on these descriptors alone, for a program with no registry of its own (the viewer, the
// start-up probe): until one is readable or has hung up or timeoutMs pass; descriptors below 0 are
// skipped. Returns whether a descriptor was ready; when ready is given it says which.
bool WaitReady(BiosClock& clock, std::span<const int> descriptors, int timeoutMs, std::span<bool> ready = {});

// Milliseconds from now on clock until the BIOS tick count reaches tick (0 when it has; a tick
// past the day's last is reached at midnight).
int MsUntilTick(BiosClock& clock, int64_t tick);

}  // namespace platform
