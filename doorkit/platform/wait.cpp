#include "doorkit/platform/wait.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace platform {

namespace {

// The steps of a wait on a driven clock: one BIOS tick.
constexpr int kDrivenStepMs = 55;
// The most descriptors one wait watches: the caller, the console, the watch socket and its
// watchers (a node takes no more than a few); any further ones are not watched.
constexpr std::size_t kMostDescriptors = 32;

// One poll() of fds for up to timeoutMs (0: only look). poll(), not ppoll(): the tests' sped-up
// clocks (libfaketime) scale poll()'s time-outs and not a ppoll() of less than a second.
int PollOnce(std::span<pollfd> fds, int timeoutMs) {
  return ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
}

// The least of the deadlines' milliseconds and maxMs.
int MsToFirstDeadline(const Wait& wait, int maxMs) {
  int ms = std::max(maxMs, 0);
  for (const Wait::Deadline& d : wait.deadlines) {
    if (ms == 0) break;
    const int left = d.msLeft();
    if (left >= 0) ms = std::min(ms, left);
  }
  return ms;
}

// Runs the handler of the source id, if it is still registered.
void RunSource(Wait& wait, WaitId id) {
  for (const Wait::Source& s : wait.sources) {
    if (s.id != id) continue;
    const auto handler = s.onReady;  // a copy: the handler may change the list
    if (handler) handler();
    return;
  }
}

void RunDueDeadlines(Wait& wait) {
  std::array<WaitId, kMostDescriptors> due{};
  std::size_t count = 0;
  for (const Wait::Deadline& d : wait.deadlines) {
    if (d.onDue && count < due.size() && d.msLeft() == 0) due[count++] = d.id;
  }
  for (std::size_t i = 0; i < count; ++i) {
    for (const Wait::Deadline& d : wait.deadlines) {
      if (d.id != due[i]) continue;
      const auto handler = d.onDue;
      handler();
      break;
    }
  }
}

}  // namespace

WaitId AddWaitSource(Wait& wait, std::function<int()> descriptor, std::function<void()> onReady) {
  wait.sources.push_back(Wait::Source{++wait.lastId, std::move(descriptor), std::move(onReady)});
  return wait.lastId;
}

WaitId AddWaitDeadline(Wait& wait, std::function<int()> msLeft, std::function<void()> onDue) {
  wait.deadlines.push_back(Wait::Deadline{++wait.lastId, std::move(msLeft), std::move(onDue)});
  return wait.lastId;
}

void RemoveWait(Wait& wait, WaitId id) {
  if (id == 0) return;
  std::erase_if(wait.sources, [id](const Wait::Source& s) { return s.id == id; });
  std::erase_if(wait.deadlines, [id](const Wait::Deadline& d) { return d.id == id; });
}

bool RunWait(Wait& wait, BiosClock& clock, int maxMs) {
  std::array<pollfd, kMostDescriptors> fds{};
  std::array<WaitId, kMostDescriptors> ids{};
  std::array<WaitId, kMostDescriptors> unwatched{};
  std::size_t count = 0;
  std::size_t unwatchedCount = 0;
  for (const Wait::Source& s : wait.sources) {
    const int fd = s.descriptor ? s.descriptor() : -1;
    if (fd < 0) {
      if (unwatchedCount < unwatched.size()) unwatched[unwatchedCount++] = s.id;
    } else if (count < fds.size()) {
      fds[count] = pollfd{fd, POLLIN, 0};
      ids[count++] = s.id;
    }
  }
  const std::span<pollfd> polled(fds.data(), count);
  // What a source without a descriptor holds is looked at before any sleep, and after each step of
  // a driven clock.
  const auto lookUnwatched = [&] {
    for (std::size_t i = 0; i < unwatchedCount; ++i) RunSource(wait, unwatched[i]);
  };
  lookUnwatched();
  int ms = MsToFirstDeadline(wait, maxMs);
  int n = 0;
  if (!clock.Driven()) {
    n = PollOnce(polled, ms);
  } else {
    // A driven clock cannot be woken by what a test hands in while it moves the clock on: it is
    // moved on a tick at a time, and the wait ends once anything has come, as poll() would.
    for (;;) {
      n = PollOnce(polled, 0);
      if (n != 0 || ms <= 0) break;
      const int step = std::min(ms, kDrivenStepMs);
      clock.Sleep(step);
      lookUnwatched();
      ms = MsToFirstDeadline(wait, ms - step);
    }
  }
  if (n < 0 && errno != EINTR) {
    // poll() itself failed: the time still has to pass, or the loop that waits would spin.
    clock.Sleep(ms);
  }
  bool anyReady = false;
  if (n > 0) {
    for (std::size_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      anyReady = true;
      RunSource(wait, ids[i]);
    }
  }
  RunDueDeadlines(wait);
  return anyReady;
}

bool WaitReady(BiosClock& clock, std::span<const int> descriptors, int timeoutMs, std::span<bool> ready) {
  for (bool& r : ready) r = false;
  Wait wait;
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    // A source without a descriptor would be looked at on every step, not waited on: left out.
    if (descriptors[i] < 0) continue;
    const int fd = descriptors[i];
    AddWaitSource(
        wait, [fd] { return fd; },
        [ready, i] {
          if (i < ready.size()) ready[i] = true;
        });
  }
  return RunWait(wait, clock, timeoutMs);
}

int MsUntilTick(BiosClock& clock, int64_t tick) {
  const int64_t now = MsOfDay(clock.Now());
  // The first millisecond whose tick count is tick.
  const int64_t at = tick >= kTicksPerDay ? kMsPerDay : (tick * kMsPerDay + kTicksPerDay - 1) / kTicksPerDay;
  return at > now ? static_cast<int>(at - now) : 0;
}

}  // namespace platform
