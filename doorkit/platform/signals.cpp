#include "doorkit/platform/signals.h"

#include <csignal>
#include <initializer_list>

namespace platform {

namespace {

volatile sig_atomic_t g_terminationRequested = 0;
volatile sig_atomic_t g_windowChanges = 0;

void OnTermination(int) { g_terminationRequested = 1; }

void OnWindowChange(int) { g_windowChanges = g_windowChanges + 1; }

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
  Handle(SIGPIPE, SIG_IGN);
  // A file-size limit (ulimit -f) must fail the write with EFBIG, which the door reports and
  // survives, instead of killing it mid-rewrite without a word to the caller.
  Handle(SIGXFSZ, SIG_IGN);
  for (const int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) Handle(sig, OnTermination);
  Handle(SIGWINCH, OnWindowChange);
}

bool TerminationRequested() { return g_terminationRequested != 0; }

int WindowChangeCount() { return static_cast<int>(g_windowChanges); }

}  // namespace platform
