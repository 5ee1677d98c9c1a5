// The one wait of every loop that waits for input or for its next moment to act: it blocks in
// poll() so that an idle node costs next to no CPU and a key is still seen at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "doorkit/platform/bios_clock.h"

namespace platform {

// The most descriptors one wait watches; any further ones are not watched.
inline constexpr std::size_t kMaxWaitDescriptors = 8;

// Waits until one of descriptors is readable, has hung up or is in error (all "ready": the caller
// then finds the byte or the lost carrier), or until timeoutMs have passed; descriptors below 0
// are skipped, a negative timeoutMs counts as 0. With a driven clock nothing blocks: the
// descriptors are looked at once and, when none is ready, the clock is moved on by timeoutMs.
// Returns whether a descriptor was ready; a signal ends the wait early, as not ready. When ready
// is given (as long as descriptors), it says which ones were.
bool WaitReady(BiosClock& clock, std::span<const int> descriptors, int timeoutMs, std::span<bool> ready = {});

// Milliseconds from now on clock until the BIOS tick count reaches tick (0 when it has; a tick
// past the day's last is reached at midnight).
int MsUntilTick(BiosClock& clock, int64_t tick);

}  // namespace platform
