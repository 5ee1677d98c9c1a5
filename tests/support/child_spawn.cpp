#include "tests/support/child_spawn.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace qvtest {

namespace {

constexpr int kParkedFrom = 64;  // sources are parked above every target before they are placed

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Becomes uid with CAP_DAC_OVERRIDE kept as an ambient capability; false when any step fails.
bool BecomeUserPassingPermissions(int uid) {
  if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return false;
  const auto id = static_cast<uid_t>(uid);
  if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0) return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  const unsigned bit = 1U << CAP_DAC_OVERRIDE;
  data[0].effective = data[0].permitted = data[0].inheritable = bit;
  if (syscall(SYS_capset, &header, data) != 0) return false;
  return prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_DAC_OVERRIDE, 0, 0) == 0;
}

// Between fork and exec only async-signal-safe calls.
[[noreturn]] void RunChild(const SpawnPlan& plan, char* const* argv, char* const* envp) {
  setsid();
  int parked[16];
  const std::size_t n = plan.fds.size() < 16 ? plan.fds.size() : 16;
  for (std::size_t i = 0; i < n; ++i) parked[i] = fcntl(plan.fds[i].second, F_DUPFD, kParkedFrom);
  for (std::size_t i = 0; i < n; ++i) {
    if (parked[i] >= 0) dup2(parked[i], plan.fds[i].first);
  }
  // Every descriptor that is not a target goes, the parked copies with them.
  for (int fd = 0; fd < kParkedFrom; ++fd) {
    bool wanted = false;
    for (std::size_t i = 0; i < n; ++i) wanted = wanted || plan.fds[i].first == fd;
    if (!wanted) close(fd);
  }
  close_range(kParkedFrom, ~0U, 0);
  if (plan.controllingTerminal) ioctl(0, TIOCSCTTY, 0);
  if (!plan.workingDirectory.empty() && chdir(plan.workingDirectory.c_str()) != 0) _exit(126);
  if (plan.fileSizeLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(plan.fileSizeLimit), static_cast<rlim_t>(plan.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (plan.openFileLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(plan.openFileLimit), static_cast<rlim_t>(plan.openFileLimit)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
  }
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (plan.uid >= 0 && !BecomeUserPassingPermissions(plan.uid)) _exit(125);
  execve(plan.program.c_str(), argv, envp);
  const char* msg = "exec failed: ";
  (void)!write(2, msg, std::strlen(msg));
  (void)!write(2, plan.program.c_str(), plan.program.size());
  (void)!write(2, "\n", 1);
  _exit(127);
}

}  // namespace

pid_t SpawnChild(const SpawnPlan& plan) {
  if (plan.fds.size() > 16) throw std::runtime_error("too many descriptors for a child");
  std::vector<char*> argv = Pointers(plan.argv);
  std::vector<char*> envp = Pointers(plan.env);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) RunChild(plan, argv.data(), envp.data());
  return pid;
}

}  // namespace qvtest
