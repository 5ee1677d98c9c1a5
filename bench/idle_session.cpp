// What a node costs while its caller does nothing: espqorv is started for a caller on a socket
// pair, and once it waits for a key the CPU time it uses over ten seconds is measured from
// /proc/PID/stat.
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

namespace fs = std::filesystem;

namespace {

// The time the process has run on a CPU, in nanoseconds (the scheduler's own count).
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  in >> ns;
  return ns / 1e9;
}

// Context switches so far (voluntary and not): each is one wake-up of the waiting node.
long Switches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long total = 0;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

void WriteDoorSys(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  const char* lines[20] = {"COM1:", "38400", "8", "1", "N", "Y", "Y", "Y", "Y", "Bench Caller", "Madrid",
                           "", "", "", "100", "", "", "", "60", "GR"};
  for (const char* line : lines) out << line << "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  char pattern[] = "/tmp/qv-bench-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  fs::copy_file(QV_ESPQORV_PATH, dir / "espqorv");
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
  while (std::chrono::steady_clock::now() < until && seen.find("Cargando") == std::string::npos) {
    const ssize_t n = recv(sv[0], buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double before = CpuSeconds(pid);
  const long switchesBefore = Switches(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double after = CpuSeconds(pid);
  const long wakeUps = Switches(pid) - switchesBefore;
  std::printf("idle session: %.4f s of CPU over %d s of waiting (%.3f%% of one core), %ld wake-ups (%.1f a second)\n",
              after - before, seconds, 100.0 * (after - before) / seconds, wakeUps,
              static_cast<double>(wakeUps) / seconds);
  close(sv[0]);  // the caller hangs up
  int status = 0;
  waitpid(pid, &status, 0);
  std::printf("door ended with status %d after the caller hung up\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  fs::remove_all(dir);
  return 0;
}
