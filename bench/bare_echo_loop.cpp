// The least a one-wait node can do for a key, as a reference for the echo benchmark: the caller on
// standard input and output, one poll() on it, a signal descriptor and a pipe (the three a node
// waits on), then one recv() and one send() of what came. No program of this shape answers a key
// sooner; what the door takes beyond it is its own work between the wake-up and the echo.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

int main() {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGHUP);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  const int signals = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  int pipeEnds[2];
  if (signals < 0 || pipe(pipeEnds) != 0) return 1;
  char buffer[4096];
  for (;;) {
    pollfd fds[3] = {{0, POLLIN, 0}, {signals, POLLIN, 0}, {pipeEnds[0], POLLIN, 0}};
    if (poll(fds, 3, 1000) <= 0) continue;
    const ssize_t n = recv(0, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return 0;
    }
    send(1, buffer, static_cast<std::size_t>(n), MSG_DONTWAIT | MSG_NOSIGNAL);
  }
}
