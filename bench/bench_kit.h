// What the benchmarks share: a kit started in this process for a caller on a socket, and the CPU
// time and wake-ups of a process or thread as the scheduler counts them.
#pragma once

#include <sys/types.h>

#include <string>

#include "doorkit/kit_state.h"

namespace bench {

// Starts kit on the system clock with a headless console, the caller's line on the socket fd
// (telnet off), in ANSI with 60 minutes; options are the game's but for those the bench changes.
void StartKitOnSocket(doorkit::DoorKit& kit, int fd, const doorkit::KitOptions& options);
void StartKitOnSocket(doorkit::DoorKit& kit, int fd);

// A door of its own for a benchmark: program copied into a fresh game directory under /tmp with
// the shipped files of dataDir and a DOOR.SYS for node 1 (an ANSI caller with 60 minutes), started
// there with its caller on one end of a socket pair and no console.
struct DoorOnSocket {
  std::string dir;  // the game directory; the caller removes it
  pid_t pid = -1;
  int caller = -1;  // the caller's end of the line
};
DoorOnSocket StartDoorOnSocket(const std::string& program, const std::string& dataDir);

struct CpuUsage {
  double seconds = 0;  // time on a CPU
  long wakeUps = 0;    // context switches, voluntary and not: each is one wake-up
};

// For "/proc/PID" (a process, every thread of it) or "/proc/self/task/TID" (a thread of this one).
CpuUsage UsageOf(const std::string& procDir);

// Prints "what: C s of CPU over S s of waiting (P% of one core), W wake-ups (R a second)".
void ReportUsage(const char* what, const CpuUsage& before, const CpuUsage& after, double seconds);

}  // namespace bench
