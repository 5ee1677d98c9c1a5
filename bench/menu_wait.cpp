// What the light-bar menu costs while its caller thinks: an in-process kit on the system clock, a
// headless console and a socket pair as the caller's line draws the main menu, and the CPU time
// and wake-ups of the thread waiting in ListMenu are measured over ten seconds from
// /proc/self/task/TID. Then the caller presses 3 and the menu returns.
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/bench_kit.h"
#include "doorkit/kit_setup.h"
#include "doorkit/menus.h"
#include "doorkit/output.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;

  doorkit::DoorKit kit;
  bench::StartKitOnSocket(kit, sv[0]);

  // The caller: reads everything the door sends, and once the bar is drawn lets the menu wait.
  const pid_t menuThread = gettid();
  std::atomic<bool> drawn{false};
  const std::string task = "/proc/self/task/" + std::to_string(menuThread);
  bench::CpuUsage before, after;
  std::thread caller([&, fd = sv[1]] {
    std::string seen;
    std::array<char, 4096> buf{};
    while (!drawn) {
      const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
      if (n <= 0) return;
      seen.append(buf.data(), static_cast<std::size_t>(n));
      if (seen.find("<\x1b[D") != std::string::npos) drawn = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    before = bench::UsageOf(task);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    after = bench::UsageOf(task);
    send(fd, "3", 1, MSG_NOSIGNAL);
    while (recv(fd, buf.data(), buf.size(), 0) > 0) {
    }
  });

  const std::array<std::string, 6> items = {"1) Jugar el turno de hoy", "2) Jugar turnos pasados",
                                            "3) Adelantar turnos",      "4) Instrucciones",
                                            "5) Ver Puntuaciones",      "6) Volver a Bench BBS"};
  int16_t choice = 0;
  doorkit::ListMenu(kit, " Menu principal ", items, 6, choice, 11, 14, 1, 10, 2, 0);
  doorkit::FlushOutput(kit);
  kit.connection->Close();
  shutdown(sv[0], SHUT_RDWR);
  caller.join();

  bench::ReportUsage("menu wait", before, after, seconds);
  std::printf("the menu returned choice %d when the caller pressed 3\n", choice);
  return 0;
}
