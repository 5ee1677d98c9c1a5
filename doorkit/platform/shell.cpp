#include "doorkit/platform/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "doorkit/platform/cp437.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/signals.h"

namespace platform {

namespace {

// Typed at the shell, these reach the terminal's foreground job; the door ignores them meanwhile
// in case the terminal gives it no job control and the door stays in the foreground. SIGTTOU and
// SIGTTIN let the door hand the terminal over and take it back from the background. SIGCHLD is
// put to its default, so that the shell can be waited for even where the BBS left it ignored.
constexpr std::array<int, 6> kDoorSignals = {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN, SIGCHLD};

struct SavedSignals {
  std::array<struct sigaction, kDoorSignals.size()> previous{};
};

void HoldTerminalSignals(SavedSignals& saved) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kDoorSignals.size(); ++i) {
    action.sa_handler = kDoorSignals[i] == SIGCHLD ? SIG_DFL : SIG_IGN;
    ::sigaction(kDoorSignals[i], &action, &saved.previous[i]);
  }
}

void RestoreTerminalSignals(const SavedSignals& saved) {
  for (std::size_t i = 0; i < kDoorSignals.size(); ++i)
    ::sigaction(kDoorSignals[i], &saved.previous[i], nullptr);
}

// What a child needs, prepared before fork(): after it only async-signal-safe calls are made.
struct ShellPlan {
  int termFd = -1;
  const char* program = nullptr;
  std::array<char*, 2> argv{};
  std::string failure;  // written to the terminal when the program cannot be started
};

// In a child: the terminal on 0, 1 and 2 and no other descriptor. The caller's connection above
// all must not live on in the shell, in what it leaves behind, or in the supervisor.
void KeepOnlyTerminal(int termFd) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (termFd == fd) {
      ::fcntl(fd, F_SETFD, 0);
    } else {
      ::dup2(termFd, fd);
    }
  }
  if (::close_range(3, ~0U, 0) != 0) {
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  }
}

// In a child: every signal at its default and none blocked, whatever the door or the BBS before it
// ignored (SIGPIPE, SIGXFSZ, ...): an ignored signal would pass on to every program of the shell.
// Then the terminal as standard input, output and error, and the shell.
[[noreturn]] void ExecShell(const ShellPlan& plan, int termFd) {
  struct sigaction dflt {};
  dflt.sa_handler = SIG_DFL;
  sigemptyset(&dflt.sa_mask);
  // The ones the kernel or the C library keeps for itself refuse, which is as it should be.
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dflt, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  KeepOnlyTerminal(termFd);
  ::execvp(plan.program, plan.argv.data());
  WriteAll(2, plan.failure);
  ::_exit(127);
}

int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A child whose terminal is not the door's controlling terminal takes it as its own: a session of
// its own (the supervisor) with the shell as its foreground job. The supervisor outlives the shell
// to let go of the terminal with TIOCNOTTY; a session leader that simply ended would hang up a
// terminal that is not a pseudo-terminal, and the console with it. A hang-up sent to the
// supervisor is passed on to the shell. Without the terminal (another session holds it) the shell
// runs without job control.
[[noreturn]] void RunInOwnSession(const ShellPlan& plan) {
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGCHLD);
  sigaddset(&waited, SIGHUP);
  sigaddset(&waited, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &waited, nullptr);
  KeepOnlyTerminal(plan.termFd);
  constexpr int kTerm = 0;
  ::setsid();
  if (::ioctl(kTerm, TIOCSCTTY, 0) != 0) ExecShell(plan, kTerm);
  const pid_t shell = ::fork();
  if (shell < 0) ExecShell(plan, kTerm);
  if (shell == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(kTerm, ::getpid());
    ExecShell(plan, kTerm);
  }
  ::setpgid(shell, shell);
  ::tcsetpgrp(kTerm, shell);
  int status = 0;
  for (;;) {
    siginfo_t info{};
    const int sig = ::sigwaitinfo(&waited, &info);
    if (sig == SIGHUP || sig == SIGTERM) {
      ::kill(-shell, SIGHUP);
      ::kill(shell, SIGHUP);
    }
    const pid_t r = ::waitpid(shell, &status, WNOHANG);
    if (r == shell || (r < 0 && errno == ECHILD)) break;
  }
  ::ioctl(kTerm, TIOCNOTTY);
  ::_exit(ExitCode(status));
}

int OpenTerminal(int consoleFd, std::string& error) {
  char name[256];
  if (::ttyname_r(consoleFd, name, sizeof name) == 0) {
    const int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  // A terminal without a name in /dev: its own descriptor serves when it is open for both ways.
  const int flags = ::fcntl(consoleFd, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) {
    const int fd = ::fcntl(consoleFd, F_DUPFD_CLOEXEC, 3);
    if (fd >= 0) return fd;
  }
  error = std::string("the console's terminal cannot be opened: ") + std::strerror(errno);
  return -1;
}

int OpenProcessHandle(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Waits for the child; a request to end the door meanwhile hangs the shell up.
int WaitForShell(pid_t pid) {
  const int handle = OpenProcessHandle(pid);
  bool hungUp = false;
  int status = 0;
  int code = -1;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      code = ExitCode(status);
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (TerminationRequested() && !hungUp) {
      ::kill(pid, SIGHUP);
      hungUp = true;
    }
    // Asleep until the child ends or one of the session's signals comes.
    std::array<pollfd, 2> p{pollfd{SignalDescriptor(), POLLIN, 0}, pollfd{handle, POLLIN, 0}};
    ::poll(p.data(), handle >= 0 ? 2 : 1, handle >= 0 ? 1000 : 100);
    TakeSignals();
  }
  if (handle >= 0) ::close(handle);
  return code;
}

}  // namespace

std::string ShellProgram() {
  const char* shell = std::getenv("SHELL");
  return shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
}

ShellRun RunConsoleShell(Console& console, const std::string& program, std::string_view notice,
                         int promptRow) {
  const int consoleFd = console.InputDescriptor();
  if (!console.Present() || consoleFd < 0) return Failure{"no terminal behind the console"};
  Failure failure;
  ShellPlan plan;
  plan.termFd = OpenTerminal(consoleFd, failure.reason);
  if (plan.termFd < 0) return failure;
  plan.program = program.c_str();
  std::string argv0 = program;
  plan.argv = {argv0.data(), nullptr};
  plan.failure = "\r\n" + program + ": cannot be run\r\n";

  SavedSignals saved;
  HoldTerminalSignals(saved);
  console.Suspend();
  WriteAll(plan.termFd, "\x1b[H\x1b[2J" + cp437::ControlsKeptUtf8(notice) + "\x1b[" +
                            std::to_string(promptRow < 1 ? 1 : promptRow) + ";1H");
  // The door's own controlling terminal: the shell becomes its foreground job in the door's session.
  const bool ownTerminal = ::tcgetsid(plan.termFd) == ::getsid(0);
  const pid_t foreground = ownTerminal ? ::tcgetpgrp(plan.termFd) : -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!ownTerminal) RunInOwnSession(plan);
    ::setpgid(0, 0);
    ::tcsetpgrp(plan.termFd, ::getpid());
    ExecShell(plan, plan.termFd);
  }
  int status = -1;
  if (pid < 0) {
    failure.reason = std::string("fork: ") + std::strerror(errno);
  } else {
    if (ownTerminal) {
      ::setpgid(pid, pid);  // also here: whichever of the two runs first decides
      ::tcsetpgrp(plan.termFd, pid);
    }
    status = WaitForShell(pid);
    if (ownTerminal && foreground > 0) ::tcsetpgrp(plan.termFd, foreground);
  }
  RestoreTerminalSignals(saved);
  ::close(plan.termFd);
  console.Resume();
  if (pid < 0) return failure;
  return status;
}

}  // namespace platform
