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

namespace {

void WriteDoorSys(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  const char* lines[20] = {"COM1:",  "38400", "8", "1", "N",   "Y", "Y", "Y", "Y",  "Bench Caller",
                           "Madrid", "",      "",  "",  "100", "",  "",  "",  "60", "GR"};
  for (const char* line : lines) out << line << "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  char pattern[] = "/tmp/qv-bench-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  fs::copy_file(QV_ESPQORV_PATH, dir / "espqorv");
  // The shipped game files, so that the node waits at its menu as a real one does.
  for (const char* name : {"espqorv.cfg", "qqorv.esp", "puzzle.esp", "qqorvesp.ins"}) {
    fs::copy_file(fs::path(QV_DATA_DIR) / name, dir / name);
  }
  WriteDoorSys(dir / "door.sys");
  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(sv[1], 0);
    dup2(sv[1], 1);
    close(sv[0]);
    close(sv[1]);
    setenv("DOORKIT_CONSOLE", "none", 1);
    const std::string program = (dir / "espqorv").string();
    const std::string drop = (dir / "door.sys").string();
    execl(program.c_str(), program.c_str(), drop.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(sv[1]);
  // Let start-up finish: read what the door sends for a while.
  std::string seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  char buf[4096];
  while (std::chrono::steady_clock::now() < until && seen.find("principal") == std::string::npos) {
    const ssize_t n = recv(sv[0], buf, sizeof buf, MSG_DONTWAIT);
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
  close(sv[0]);  // the caller hangs up
  int status = 0;
  waitpid(pid, &status, 0);
  std::printf("door ended with status %d after the caller hung up\n",
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  fs::remove_all(dir);
  return 0;
}
