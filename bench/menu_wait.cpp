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
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "doorkit/kit_setup.h"
#include "doorkit/menus.h"
#include "doorkit/output.h"
#include "game/kit_config.h"

namespace {

std::string TaskFile(pid_t tid, const char* name) {
  return "/proc/self/task/" + std::to_string(tid) + "/" + name;
}

// The time the thread has run on a CPU, in seconds (the scheduler's own count).
double CpuSeconds(pid_t tid) {
  std::ifstream in(TaskFile(tid, "schedstat"));
  double ns = -1;
  in >> ns;
  return ns / 1e9;
}

// Context switches of the thread so far: each is one wake-up of the waiting menu.
long Switches(pid_t tid) {
  std::ifstream in(TaskFile(tid, "status"));
  std::string line;
  long total = 0;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;

  doorkit::DoorKit kit;
  platform::ConnectionChoice link;
  link.kind = platform::ConnectionKind::Socket;
  link.descriptor = sv[0];
  link.telnet = false;
  std::string error;
  doorkit::AttachPlatform(kit, nullptr, platform::OpenConnection(link, &error), platform::MakeHeadlessConsole());
  game::SessionInfo info;
  info.userName = "Bench";
  info.comPort = "1";
  info.graphics = "1";
  info.minutesLeft = "60";
  int16_t commMode = 1, irq = 0;
  doorkit::InitDoor(kit, game::GameKitTexts(info, " (DOS)"), game::GameKitOptions(), commMode, 2, irq);

  // The caller: reads everything the door sends, and once the bar is drawn lets the menu wait.
  const pid_t menuThread = gettid();
  std::atomic<bool> drawn{false};
  double cpu = 0;
  long wakeUps = 0;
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
    const double before = CpuSeconds(menuThread);
    const long switchesBefore = Switches(menuThread);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    cpu = CpuSeconds(menuThread) - before;
    wakeUps = Switches(menuThread) - switchesBefore;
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

  std::printf("menu wait: %.4f s of CPU over %d s of waiting (%.3f%% of one core), %ld wake-ups (%.1f a second)\n",
              cpu, seconds, 100.0 * cpu / seconds, wakeUps, static_cast<double>(wakeUps) / seconds);
  std::printf("the menu returned choice %d when the caller pressed 3\n", choice);
  return 0;
}
