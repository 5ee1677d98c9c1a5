#include "doorkit/platform/wait.h"

#include <poll.h>

#include <array>
#include <cerrno>

namespace platform {

// Hot: on the way from a key to its echo (connection_stream.cpp).
[[gnu::hot]] bool WaitReady(BiosClock& clock, std::span<const int> descriptors, int timeoutMs,
                            std::span<bool> ready) {
  if (timeoutMs < 0) timeoutMs = 0;
  for (bool& r : ready) r = false;
  // A wait watches a few descriptors: no allocation on the way from a key to its echo.
  std::array<pollfd, kMaxWaitDescriptors> fds{};
  std::array<std::size_t, kMaxWaitDescriptors> index{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < descriptors.size() && count < fds.size(); ++i) {
    if (descriptors[i] < 0) continue;
    fds[count] = pollfd{descriptors[i], POLLIN, 0};
    index[count++] = i;
  }
  if (count == 0) {
    clock.Sleep(timeoutMs);
    return false;
  }
  const int n = ::poll(fds.data(), static_cast<nfds_t>(count), clock.Driven() ? 0 : timeoutMs);
  if (n > 0) {
    for (std::size_t k = 0; k < count; ++k) {
      if (fds[k].revents != 0 && index[k] < ready.size()) ready[index[k]] = true;
    }
    return true;
  }
  if (n < 0 && errno == EINTR) return false;
  // Nothing came (or poll itself failed): the time still has to pass, or the caller would spin.
  if (clock.Driven() || n < 0) clock.Sleep(timeoutMs);
  return false;
}

int MsUntilTick(BiosClock& clock, int64_t tick) {
  constexpr int64_t kMsPerDay = 86'400'000;
  const LocalDateTime t = clock.Now();
  const int64_t now =
      t.hour * int64_t{3'600'000} + t.minute * int64_t{60'000} + t.second * int64_t{1000} + t.millisecond;
  // The first millisecond whose tick count is tick.
  const int64_t at = tick >= kTicksPerDay ? kMsPerDay : (tick * kMsPerDay + kTicksPerDay - 1) / kTicksPerDay;
  return at > now ? static_cast<int>(at - now) : 0;
}

}  // namespace platform
