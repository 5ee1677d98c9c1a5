// How soon a caller sees a key: espqorv as a process with its caller on a TCP socket on the
// loopback (DOOR32.SYS, telnet on), the caller typing at the name prompt, against a bare cat on
// the same kind of socket, in turns within one run of five rounds; then the light-bar menu's
// cursor key, sent whole, until the bar has moved. Times in milliseconds from the send to the last byte of
// the answer; a stall is an echo later than 5 ms.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_kit.h"
#include "bench/door_run.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNamePrompt = "Escriba su nombre completo";

// Sends key and waits until answer has arrived after what was there before; ms, or -1.
double Echo(bench::Door& door, std::string_view key, std::string_view answer) {
  const std::size_t from = door.seen.size();
  const auto t = bench::Clock::now();
  bench::Send(door, key);
  if (!bench::WaitFor(door, answer, 2s, from)) return -1;
  return bench::MsSince(t);
}

struct Series {
  std::vector<double> ms;
  int stalls = 0;
  int lost = 0;
  void Add(double v) {
    if (v < 0) {
      ++lost;
      return;
    }
    ms.push_back(v);
    if (v > 5.0) ++stalls;
  }
};

void Print(const char* what, Series& s) {
  const double p50 = bench::Percentile(s.ms, 50), p99 = bench::Percentile(s.ms, 99);
  const double worst = s.ms.empty() ? 0 : s.ms.back();
  std::printf("%s: %zu keys, p50 %.3f ms, p99 %.3f ms, worst %.3f ms, %d over 5 ms, %d unanswered\n", what,
              s.ms.size(), p50, p99, worst, s.stalls, s.lost);
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::string dir = bench::MakeGameDir();

  bench::Door door = bench::StartDoor(dir, 1, "UNKNOWN", bench::Line::Tcp);
  if (!bench::WaitFor(door, kNamePrompt, 10s)) std::printf("the name prompt did not come\n");
  std::this_thread::sleep_for(300ms);
  bench::Pump(door);
  auto [catPid, catFd] = bench::StartOnTcp({"cat"});
  bench::Door cat;
  cat.pid = catPid;
  cat.fd = catFd;

  // Typing pace: a key 2 ms after the last echo; the door's field takes a letter and a backspace
  // in turn, so it never fills. The door and cat take keys in turn, so that both meet the same
  // load of the machine: on a shared machine a block of one's keys can meet a busier minute. Five
  // rounds, each with its own ratio of the medians; the figure is the median of the five.
  constexpr int kRounds = 5;
  Series doorEcho, catEcho;
  std::vector<double> ratios;
  const std::string catProc = "/proc/" + std::to_string(cat.pid);
  const double d0 = bench::UsageOf(door.procDir).seconds;
  const double c0 = bench::UsageOf(catProc).seconds;
  for (int round = 0; round < kRounds; ++round) {
    Series doorRound, catRound;
    for (int i = 0; i < keys / kRounds; ++i) {
      const double d = i % 2 == 0 ? Echo(door, "a", "a") : Echo(door, "\b", "\b \b");
      doorRound.Add(d);
      doorEcho.Add(d);
      std::this_thread::sleep_for(2ms);
      const double c = Echo(cat, i % 2 == 0 ? "a" : "b", i % 2 == 0 ? "a" : "b");
      catRound.Add(c);
      catEcho.Add(c);
      std::this_thread::sleep_for(2ms);
    }
    const double doorP50 = bench::Percentile(doorRound.ms, 50), catP50 = bench::Percentile(catRound.ms, 50);
    ratios.push_back(catP50 > 0 ? doorP50 / catP50 : 0.0);
  }
  const double doorCpu = bench::UsageOf(door.procDir).seconds - d0;
  const double catCpu = bench::UsageOf(catProc).seconds - c0;
  Print("door's echo at the name prompt (TCP)", doorEcho);
  Print("cat's echo on the same kind of socket", catEcho);
  std::printf("    CPU a key: door %.1f us, cat %.1f us\n", 1e6 * doorCpu / static_cast<double>(keys),
              1e6 * catCpu / static_cast<double>(keys));
  std::printf("    echo p50 door / cat in each round:");
  for (const double r : ratios) std::printf(" %.2f", r);
  std::printf("\n");
  std::sort(ratios.begin(), ratios.end());
  std::printf(
      "    echo p50 door / cat, median of %d rounds: %.2f x (goal: at most 1.05 x); door echoes over 5 ms: "
      "%d "
      "(goal: none)\n",
      kRounds, ratios[ratios.size() / 2], doorEcho.stalls);
  bench::HangUp(door);
  close(cat.fd);
  kill(cat.pid, SIGTERM);
  waitpid(cat.pid, nullptr, 0);

  // The menu: cursor down sent whole, until the bar's right mark is drawn on its new row.
  bench::Door menu = bench::StartDoor(dir, 2, "Eva Menu", bench::Line::Tcp);
  if (!bench::WaitFor(menu, bench::kMenu, 10s)) std::printf("the menu did not come\n");
  std::this_thread::sleep_for(300ms);
  bench::Pump(menu);
  Series bar;
  for (int i = 0; i < 300; ++i) {
    bar.Add(Echo(menu, "\x1b[B", "<\x1b[D"));
    std::this_thread::sleep_for(2ms);
  }
  Print("menu cursor key to the bar moved (TCP)", bar);
  std::printf("    goal: p99 below 5 ms\n");
  bench::HangUp(menu);
  bench::RemoveGameDir(dir);
  return 0;
}
