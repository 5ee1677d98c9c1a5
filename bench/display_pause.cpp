// What a node costs while a file display pauses: the kit runs in this process on the system clock
// with a headless console, the caller on a socket pair presses P after the first line of a text
// file, and the CPU time and wake-ups of the displaying thread over the whole pause are measured.
// An optional argument sets the pause length in seconds (15, the game's, by default).
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/bench_kit.h"
#include "doorkit/kit_setup.h"
#include "doorkit/output.h"
#include "doorkit/screen_files.h"
#include "game/kit_config.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 15;
  char pattern[] = "/tmp/qv-bench-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const fs::path file = dir / "lista.txt";
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 1; i <= 5; ++i) out << "linea " << i << "\r\n";
  }

  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  std::thread reader([fd = sv[1]] {
    char buf[4096];
    while (recv(fd, buf, sizeof buf, 0) > 0) {
    }
  });

  doorkit::DoorKit kit;
  doorkit::KitOptions options = game::GameKitOptions();
  options.pauseSeconds = static_cast<int16_t>(seconds);
  bench::StartKitOnSocket(kit, sv[0], options);
  doorkit::FlushOutput(kit);

  // The caller's P is waiting when the first line has gone out: the pause starts there.
  send(sv[1], "p", 1, 0);
  const std::string task = "/proc/self/task/" + std::to_string(gettid());
  const bench::CpuUsage before = bench::UsageOf(task);
  const auto start = std::chrono::steady_clock::now();
  doorkit::DisplayMode mode = doorkit::DisplayMode::PagedStopPause;
  std::string hot;
  try {
    doorkit::DisplayText(kit, file.string(), mode, hot);
  } catch (const doorkit::DoorExit&) {
    std::printf("the session ended during the display\n");
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bench::ReportUsage("display pause", before, bench::UsageOf(task), took);

  if (kit.connection) kit.connection->Close();
  shutdown(sv[1], SHUT_RDWR);
  reader.join();
  close(sv[0]);
  close(sv[1]);
  fs::remove_all(dir);
  return 0;
}
