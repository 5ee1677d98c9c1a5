// What a waiting node costs: espqorv as a process, its caller on a socket, left alone at the main
// menu, at the name prompt and on the board of a running puzzle, and at the menu again with the
// sysop's console attached (a pseudo-terminal the benchmark reads); the wake-ups and the CPU time
// it takes are read from /proc/PID over the waiting time (ten seconds, or the argument).
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/bench_kit.h"
#include "bench/door_run.h"

namespace {

using namespace std::chrono_literals;

void Measure(const char* what, bench::Door& door, int seconds, const char* goal) {
  std::this_thread::sleep_for(500ms);
  bench::Pump(door);
  const bench::CpuUsage before = bench::UsageOf(door.procDir);
  // The caller reads what comes meanwhile (the gauge, the minutes), as a terminal would.
  const auto until = bench::Clock::now() + std::chrono::seconds(seconds);
  while (bench::Clock::now() < until) {
    bench::WaitFor(door, "\x01never\x01", std::chrono::milliseconds(200));
  }
  const bench::CpuUsage after = bench::UsageOf(door.procDir);
  bench::ReportUsage(what, before, after, seconds);
  std::printf("    goal: %s\n", goal);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const std::string dir = bench::MakeGameDir();
  int node = 0;

  {
    bench::Door door = bench::StartDoor(dir, ++node, "Ana Menu", bench::Line::SocketPair);
    if (!bench::WaitFor(door, bench::kMenu, 10s)) std::printf("the menu did not come\n");
    Measure("node at the main menu", door, seconds, "at most 1 wake-up a second");
    bench::HangUp(door);
  }
  {
    bench::Door door = bench::StartDoor(dir, ++node, "UNKNOWN", bench::Line::SocketPair);
    if (!bench::WaitFor(door, bench::kNamePrompt, 10s)) std::printf("the name prompt did not come\n");
    Measure("node at the name prompt", door, seconds, "at most 1 wake-up a second");
    bench::HangUp(door);
  }
  {
    bench::Door door = bench::StartDoor(dir, ++node, "Bea Board", bench::Line::SocketPair);
    bench::WaitFor(door, bench::kMenu, 10s);
    const std::size_t mark = door.seen.size();
    bench::Send(door, "1");
    if (!bench::WaitFor(door, bench::kStartPrompt, 10s, mark)) std::printf("the board did not come\n");
    const std::size_t started = door.seen.size();
    bench::Send(door, "C");
    if (!bench::WaitFor(door, bench::kWordPrompt, 10s, started)) std::printf("the puzzle did not start\n");
    // Five minutes a puzzle: the gauge of 60 columns steps every 5 seconds.
    Measure("node on the board of a running puzzle", door, seconds,
            "only the gauge's steps (one each 5 s) and the minutes");
    bench::HangUp(door);
  }
  {
    int master = -1, slave = -1;
    openpty(&master, &slave, nullptr, nullptr, nullptr);
    const std::string console = std::string("DOORKIT_CONSOLE=") + ttyname(slave);
    std::atomic<bool> done{false};
    std::thread drawer([&] {
      char buf[65536];
      while (!done) {
        if (read(master, buf, sizeof buf) <= 0) std::this_thread::sleep_for(10ms);
      }
    });
    bench::Door door = bench::StartDoor(dir, ++node, "Cid Console", bench::Line::Tcp, {console});
    if (!bench::WaitFor(door, bench::kMenu, 10s)) std::printf("the menu did not come\n");
    std::this_thread::sleep_for(500ms);
    bench::Pump(door);
    const bench::CpuUsage before = bench::UsageOf(door.procDir);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const bench::CpuUsage after = bench::UsageOf(door.procDir);
    bench::ReportUsage("node at the menu, caller on TCP, sysop's console attached", before, after, seconds);
    std::printf("    goal: below 0.02%% of one core\n");
    bench::HangUp(door);
    done = true;
    close(slave);
    close(master);
    drawer.join();
  }
  bench::RemoveGameDir(dir);
  return 0;
}
