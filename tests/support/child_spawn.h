// Starting a program with a chosen set of descriptors, in a session of its own.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace qvtest {

struct SpawnPlan {
  std::string program;                   // path to execute
  std::vector<std::string> argv;         // argv[0] included
  std::vector<std::string> env;          // "NAME=value", the whole environment
  std::vector<std::pair<int, int>> fds;  // {descriptor in the child, descriptor here}; < 64
  bool controllingTerminal = false;      // make descriptor 0 (a terminal) the controlling one
  std::string workingDirectory;          // empty: unchanged
  // Run as this user and group (the parent must be root), with the right to pass file permissions
  // kept across the exec, so that only a program's own checks of its peers can tell it apart from
  // the parent's user; a child that cannot become it ends with status 125. -1: as the parent.
  int uid = -1;
  long long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes (ulimit -f); below 0: unchanged
  int openFileLimit = -1;        // RLIMIT_NOFILE (ulimit -n); below 0: unchanged
};

// Forks and executes plan: the child calls setsid(), has exactly the descriptors of plan.fds
// (every other one closed), default SIGPIPE and no blocked signals. Returns the child's pid;
// throws std::runtime_error when fork fails. A failed exec ends the child with status 127 after a
// line on its descriptor 2.
pid_t SpawnChild(const SpawnPlan& plan);

}  // namespace qvtest
