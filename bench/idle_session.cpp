// What a node costs while its caller does nothing: espqorv is started for a caller on a socket
// pair in a game directory with the shipped files, and once it waits at its menu the CPU time and
// wake-ups it uses over ten seconds are read from /proc/PID.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/bench_kit.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const bench::DoorOnSocket door = bench::StartDoorOnSocket(QV_ESPQORV_PATH, QV_DATA_DIR);
  const fs::path dir = door.dir;
  const pid_t pid = door.pid;
  const int caller = door.caller;
  // Let start-up finish: read what the door sends for a while.
  std::string seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  char buf[4096];
  while (std::chrono::steady_clock::now() < until && seen.find("principal") == std::string::npos) {
    const ssize_t n = recv(caller, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0)
      seen.append(buf, static_cast<std::size_t>(n));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string proc = "/proc/" + std::to_string(pid);
  const bench::CpuUsage before = bench::UsageOf(proc);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  bench::ReportUsage("idle session", before, bench::UsageOf(proc), seconds);
  close(caller);  // the caller hangs up
  int status = 0;
  waitpid(pid, &status, 0);
  std::printf("door ended with status %d after the caller hung up\n",
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  fs::remove_all(dir);
  return 0;
}
