#include "bench/bench_kit.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "doorkit/kit_setup.h"
#include "game/kit_config.h"

namespace bench {

DoorOnSocket StartDoorOnSocket(const std::string& program, const std::string& dataDir) {
  namespace fs = std::filesystem;
  DoorOnSocket door;
  char pattern[] = "/tmp/qv-bench-XXXXXX";
  door.dir = mkdtemp(pattern);
  const fs::path dir = door.dir;
  fs::copy_file(program, dir / "espqorv");
  // The shipped game files, so that the node runs as a real one does.
  for (const char* name : {"espqorv.cfg", "qqorv.esp", "puzzle.esp", "qqorvesp.ins"}) {
    fs::copy_file(fs::path(dataDir) / name, dir / name);
  }
  std::ofstream out(dir / "door.sys", std::ios::binary);
  const char* lines[20] = {"COM1:",  "38400", "8", "1", "N",   "Y", "Y", "Y", "Y",  "Bench Caller",
                           "Madrid", "",      "",  "",  "100", "",  "",  "",  "60", "GR"};
  for (const char* line : lines) out << line << "\r\n";
  out.close();
  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  door.pid = fork();
  if (door.pid == 0) {
    dup2(sv[1], 0);
    dup2(sv[1], 1);
    close(sv[0]);
    close(sv[1]);
    setenv("DOORKIT_CONSOLE", "none", 1);
    const std::string installed = (dir / "espqorv").string();
    const std::string drop = (dir / "door.sys").string();
    execl(installed.c_str(), installed.c_str(), drop.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(sv[1]);
  door.caller = sv[0];
  return door;
}

void StartKitOnSocket(doorkit::DoorKit& kit, int fd, const doorkit::KitOptions& options) {
  platform::ConnectionChoice link;
  link.kind = platform::ConnectionKind::Socket;
  link.descriptor = fd;
  link.telnet = false;
  doorkit::AttachPlatform(kit, nullptr, std::move(*platform::OpenConnection(link)),
                          platform::MakeHeadlessConsole());
  game::SessionInfo info;
  info.userName = "Bench";
  info.comPort = "1";
  info.graphics = "1";
  info.minutesLeft = "60";
  int16_t commMode = 1, irq = 0;
  doorkit::InitDoor(kit, game::GameKitTexts(info, " (DOS)"), options, commMode, 2, irq);
}

void StartKitOnSocket(doorkit::DoorKit& kit, int fd) { StartKitOnSocket(kit, fd, game::GameKitOptions()); }

namespace {

CpuUsage UsageOfTask(const std::string& taskDir) {
  CpuUsage u;
  {
    std::ifstream in(taskDir + "/schedstat");
    double ns = 0;
    in >> ns;
    u.seconds = ns / 1e9;
  }
  std::ifstream in(taskDir + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      u.wakeUps += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return u;
}

}  // namespace

// A process counts with every thread it has: a node's second thread wakes and works for it too.
CpuUsage UsageOf(const std::string& procDir) {
  std::error_code error;
  const std::filesystem::path tasks = std::filesystem::path(procDir) / "task";
  if (!std::filesystem::is_directory(tasks, error)) return UsageOfTask(procDir);
  CpuUsage all;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const CpuUsage u = UsageOfTask(task.path().string());
    all.seconds += u.seconds;
    all.wakeUps += u.wakeUps;
  }
  return all;
}

void ReportUsage(const char* what, const CpuUsage& before, const CpuUsage& after, double seconds) {
  const double cpu = after.seconds - before.seconds;
  const long wakeUps = after.wakeUps - before.wakeUps;
  std::printf("%s: %.4f s of CPU over %.1f s of waiting (%.3f%% of one core), %ld wake-ups (%.1f a second)\n",
              what, cpu, seconds, seconds > 0 ? 100.0 * cpu / seconds : 0.0, wakeUps,
              seconds > 0 ? static_cast<double>(wakeUps) / seconds : 0.0);
}

}  // namespace bench
