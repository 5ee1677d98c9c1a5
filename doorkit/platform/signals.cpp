#include "doorkit/platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace platform {

namespace {

volatile sig_atomic_t g_terminationRequested = 0;
volatile sig_atomic_t g_windowChanges = 0;
// The self-pipe of the handlers; written only from them, read only by DrainSignalWake.
int g_wake[2] = {-1, -1};

void Wake() {
  if (g_wake[1] < 0) return;
  const int saved = errno;
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &b, 1);  // a full pipe already wakes
  errno = saved;
}

void OnTermination(int) {
  g_terminationRequested = 1;
  Wake();
}

void OnWindowChange(int) {
  g_windowChanges = g_windowChanges + 1;
  Wake();
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // Reads and writes go on; poll() still wakes with EINTR, so a wait notices the request at once.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

}  // namespace

void InstallSessionSignals() {
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  Handle(SIGPIPE, SIG_IGN);
  // A file-size limit (ulimit -f) must fail the write with EFBIG, which the door reports and
  // survives, instead of killing it mid-rewrite without a word to the caller.
  Handle(SIGXFSZ, SIG_IGN);
  for (const int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) Handle(sig, OnTermination);
  Handle(SIGWINCH, OnWindowChange);
}

[[gnu::hot]] bool TerminationRequested() { return g_terminationRequested != 0; }

int WindowChangeCount() { return static_cast<int>(g_windowChanges); }

int SignalWakeDescriptor() { return g_wake[0]; }

void DrainSignalWake() {
  if (g_wake[0] < 0) return;
  char buf[64];
  while (::read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace platform
