// What a node costs while a file display pauses: the kit runs in this process on the system clock
// with a headless console, the caller on a socket pair presses P after the first line of a text
// file, and the CPU time and wake-ups of the displaying thread over the whole pause are measured.
// An optional argument sets the pause length in seconds (15, the game's, by default).
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "doorkit/kit_setup.h"
#include "doorkit/output.h"
#include "doorkit/screen_files.h"
#include "game/kit_config.h"

namespace fs = std::filesystem;

namespace {

struct ThreadUsage {
  double cpuSeconds = 0;
  long switches = 0;  // voluntary and not: each is one wake-up of the waiting thread
};

ThreadUsage Usage() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  ThreadUsage u;
  u.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                 static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  u.switches = ru.ru_nvcsw + ru.ru_nivcsw;
  return u;
}

}  // namespace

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
  platform::ConnectionChoice choice;
  choice.kind = platform::ConnectionKind::Socket;
  choice.descriptor = sv[0];
  choice.telnet = false;
  std::string error;
  doorkit::AttachPlatform(kit, nullptr, platform::OpenConnection(choice, &error), platform::MakeHeadlessConsole());
  game::SessionInfo info;
  info.userName = "Bench";
  info.comPort = "1";
  info.graphics = "1";
  info.minutesLeft = "60";
  doorkit::KitOptions options = game::GameKitOptions();
  options[2] = static_cast<int16_t>(seconds);
  int16_t commMode = 1, irq = 0;
  doorkit::InitDoor(kit, game::GameKitTexts(info, " (DOS)"), options, commMode, 2, irq);
  doorkit::FlushOutput(kit);

  // The caller's P is waiting when the first line has gone out: the pause starts there.
  send(sv[1], "p", 1, 0);
  const ThreadUsage before = Usage();
  const auto start = std::chrono::steady_clock::now();
  int16_t mode = 8;
  std::string hot;
  try {
    doorkit::DisplayText(kit, file.string(), mode, hot);
  } catch (const doorkit::DoorExit&) {
    std::printf("the session ended during the display\n");
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const ThreadUsage after = Usage();
  const double cpu = after.cpuSeconds - before.cpuSeconds;
  const long wakeUps = after.switches - before.switches;
  std::printf("display pause: %.4f s of CPU over %.1f s of pausing (%.3f%% of one core), %ld wake-ups (%.1f a second)\n",
              cpu, took, took > 0 ? 100.0 * cpu / took : 0.0, wakeUps, took > 0 ? static_cast<double>(wakeUps) / took : 0.0);

  if (kit.connection) kit.connection->Close();
  shutdown(sv[1], SHUT_RDWR);
  reader.join();
  close(sv[0]);
  close(sv[1]);
  fs::remove_all(dir);
  return 0;
}
