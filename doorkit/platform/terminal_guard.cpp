#include "doorkit/platform/terminal_guard.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>

namespace platform {

namespace {

struct GuardSlot {
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t alternateScreen = 0;
  int modeFd = -1;
  int screenFd = -1;
  termios saved{};
};

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct Guard {
  std::array<GuardSlot, 4> slots;
  std::array<struct sigaction, kFatalSignals.size()> previous{};
  bool installed = false;
};

Guard g_guard;

void PutBack(GuardSlot& slot) {
  TerminalPutBack(slot.modeFd, slot.screenFd, slot.saved, slot.alternateScreen != 0);
  slot.alternateScreen = 0;
}

void PutBackAll() {
  for (auto& slot : g_guard.slots) {
    if (!slot.armed) continue;
    PutBack(slot);
    slot.armed = 0;
  }
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  PutBackAll();
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == sig) ::sigaction(sig, &g_guard.previous[i], nullptr);
  }
  // A fault raised by the processor comes again when the instruction is retried, now to the
  // previous handler or the default action; a signal that was sent must be sent again. It stays
  // blocked until this handler returns.
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

void InstallHandlers() {
  if (g_guard.installed) return;
  g_guard.installed = true;
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    ::sigaction(kFatalSignals[i], &action, &g_guard.previous[i]);
  }
  std::atexit(PutBackAll);
}

bool ValidSlot(int slot) { return slot >= 0 && static_cast<std::size_t>(slot) < g_guard.slots.size(); }

}  // namespace

void TerminalPutBack(int modeFd, int screenFd, const termios& saved, bool alternateScreen) {
  // SGR 0 and DECRST 1049: default colours, the normal screen and the cursor saved on entering.
  static constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?1049l";
  if (alternateScreen) {
    // Best effort: a terminal that is gone cannot be put back.
    [[maybe_unused]] const ssize_t n = ::write(screenFd, kLeaveScreen, sizeof kLeaveScreen - 1);
  }
  ::tcsetattr(modeFd, TCSANOW, &saved);
}

int TerminalGuardArm(int modeFd, int screenFd, const termios& saved) {
  InstallHandlers();
  for (std::size_t i = 0; i < g_guard.slots.size(); ++i) {
    GuardSlot& slot = g_guard.slots[i];
    if (slot.armed) continue;
    slot.modeFd = modeFd;
    slot.screenFd = screenFd;
    slot.saved = saved;
    slot.alternateScreen = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the slot is whole before it is armed
    slot.armed = 1;
    return static_cast<int>(i);
  }
  return -1;
}

void TerminalGuardSetAlternateScreen(int slot, bool on) {
  if (ValidSlot(slot)) g_guard.slots[static_cast<std::size_t>(slot)].alternateScreen = on ? 1 : 0;
}

void TerminalGuardPutBack(int slot) {
  if (ValidSlot(slot) && g_guard.slots[static_cast<std::size_t>(slot)].armed) {
    PutBack(g_guard.slots[static_cast<std::size_t>(slot)]);
  }
}

bool TerminalGuardRelease(int slot) {
  if (!ValidSlot(slot)) return false;
  GuardSlot& s = g_guard.slots[static_cast<std::size_t>(slot)];
  if (!s.armed) return false;
  PutBack(s);
  s.armed = 0;
  return true;
}

}  // namespace platform
