#include "doorkit/platform/connection_tty.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// tcsetattr from a background process group would stop the door with SIGTTOU; with the signal
// blocked the change simply takes effect.
int TtySet(int fd, const termios& t) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  const int r = tcsetattr(fd, TCSANOW, &t);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return r;
}

void TtyApplyFlow(termios& t, int flowControl) {
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  if (flowControl == 1 || flowControl == 3) t.c_iflag |= IXON | IXOFF;
  if (flowControl == 2 || flowControl == 3) t.c_cflag |= CRTSCTS;
}

}  // namespace

bool TtyEnterRaw(TtyMode& mode, int fd, std::optional<int> flowControl) {
  mode = TtyMode{};
  mode.fd = fd;
  if (fd < 0 || !isatty(fd) || tcgetattr(fd, &mode.original) != 0) return false;
  termios t = mode.original;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                      IXOFF | IXANY | IMAXBEL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  t.c_cflag |= CS8 | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (flowControl) {
    TtyApplyFlow(t, *flowControl);
    t.c_cflag |= CLOCAL;
  }
  if (TtySet(fd, t) != 0) return false;
  mode.raw = t;
  mode.active = true;
  return true;
}

void TtyRestore(TtyMode& mode) {
  if (!mode.active) return;
  TtySet(mode.fd, mode.original);
  mode.active = false;
  mode.lowered = false;
}

bool TtyLowerLine(TtyMode& mode) {
  if (!mode.active) return false;
  termios t = mode.raw;
  cfsetospeed(&t, B0);
  cfsetispeed(&t, B0);
  if (TtySet(mode.fd, t) != 0) return false;
  mode.lowered = true;
  return true;
}

void TtyRaiseLine(TtyMode& mode) {
  if (!mode.active || !mode.lowered) return;
  TtySet(mode.fd, mode.raw);
  mode.lowered = false;
}

bool SameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

}  // namespace platform
