#include "doorkit/platform/console_notice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "doorkit/platform/cp437.h"

namespace platform {

namespace {

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void ShowConsoleNotice(std::string_view text) {
  const std::string out = "\x1b[H\x1b[2J" + cp437::ControlsKeptUtf8(text);
  const char* device = std::getenv("DOORKIT_CONSOLE");
  if (device && *device) {
    if (std::string_view(device) == "none") return;
    const int fd = ::open(device, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    WriteAll(fd, out);
    ::close(fd);
    return;
  }
  if (::isatty(0) && ::isatty(1)) WriteAll(1, out);
}

}  // namespace platform
