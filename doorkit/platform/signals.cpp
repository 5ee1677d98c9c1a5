#include "doorkit/platform/signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace platform {

namespace {

// Set when the signals are taken from the descriptor, never inside a handler.
bool g_terminationRequested = false;
int g_windowChanges = 0;
// The descriptor the session's signals are read from; -1 until they are installed.
int g_signals = -1;

void Ignore(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

}  // namespace

void InstallSessionSignals() {
  Ignore(SIGPIPE);
  // A file-size limit (ulimit -f) must fail the write with EFBIG, which the door reports and
  // survives, instead of killing it mid-rewrite without a word to the caller.
  Ignore(SIGXFSZ);
  if (g_signals >= 0) return;
  sigset_t taken;
  sigemptyset(&taken);
  for (const int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH}) sigaddset(&taken, sig);
  // Blocked for good: they interrupt nothing, and the wait reads them from their descriptor.
  ::sigprocmask(SIG_BLOCK, &taken, nullptr);
  g_signals = ::signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
}

bool TerminationRequested() { return g_terminationRequested; }

int WindowChangeCount() { return g_windowChanges; }

int SignalDescriptor() { return g_signals; }

void TakeSignals() {
  if (g_signals < 0) return;
  signalfd_siginfo info[8];
  for (ssize_t n; (n = ::read(g_signals, info, sizeof info)) > 0;) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof info[0]; ++i) {
      if (info[i].ssi_signo == SIGWINCH) {
        ++g_windowChanges;
      } else {
        g_terminationRequested = true;
      }
    }
  }
}

}  // namespace platform
