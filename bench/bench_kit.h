// What the benchmarks share: a kit started in this process for a caller on a socket, and the CPU
// time and wake-ups of a process or thread as the scheduler counts them.
#pragma once

#include <string>

#include "doorkit/kit_state.h"

namespace bench {

// Starts kit on the system clock with a headless console, the caller's line on the socket fd
// (telnet off), in ANSI with 60 minutes; options are the game's but for those the bench changes.
void StartKitOnSocket(doorkit::DoorKit& kit, int fd, const doorkit::KitOptions& options);
void StartKitOnSocket(doorkit::DoorKit& kit, int fd);

struct CpuUsage {
  double seconds = 0;  // time on a CPU
  long wakeUps = 0;    // context switches, voluntary and not: each is one wake-up
};

// For "/proc/PID" (a process) or "/proc/self/task/TID" (a thread of this one).
CpuUsage UsageOf(const std::string& procDir);

// Prints "what: C s of CPU over S s of waiting (P% of one core), W wake-ups (R a second)".
void ReportUsage(const char* what, const CpuUsage& before, const CpuUsage& after, double seconds);

}  // namespace bench
