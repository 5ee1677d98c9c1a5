#include "doorkit/platform/wait.h"

#include <poll.h>

#include <cerrno>
#include <vector>

namespace platform {

bool WaitReady(BiosClock& clock, std::span<const int> descriptors, int timeoutMs) {
  if (timeoutMs < 0) timeoutMs = 0;
  std::vector<pollfd> fds;
  fds.reserve(descriptors.size());
  for (int fd : descriptors) {
    if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
  }
  if (fds.empty()) {
    clock.Sleep(timeoutMs);
    return false;
  }
  const int n = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), clock.Driven() ? 0 : timeoutMs);
  if (n > 0) return true;
  if (n < 0 && errno == EINTR) return false;
  // Nothing came (or poll itself failed): the time still has to pass, or the caller would spin.
  if (clock.Driven() || n < 0) clock.Sleep(timeoutMs);
  return false;
}

}  // namespace platform
