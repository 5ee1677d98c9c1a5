// How soon a caller sees a key: espqorv as a process with its caller on a TCP socket on the
// loopback (DOOR32.SYS, telnet on), the caller typing at the name prompt and then in the word field
// of a running puzzle (where callers type most), each against a bare cat on the same kind of
// socket, in turns within one run of five rounds, and beside them the bare one-wait loop
// (bench/bare_echo_loop.cpp), which shows what the shape of a one-wait node costs beside cat; then the
// light-bar menu's cursor key, sent whole, until the bar has moved. Times in milliseconds from the send to
// the last byte of the answer; a stall is an echo later than 5 ms.
//
//   bench_echo_times [KEYS]   (2000 keys in each field by default)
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

void Print(const std::string& what, Series& s) {
  const double p50 = bench::Percentile(s.ms, 50), p99 = bench::Percentile(s.ms, 99);
  const double worst = s.ms.empty() ? 0 : s.ms.back();
  std::printf("%s: %zu keys, p50 %.3f ms, p99 %.3f ms, worst %.3f ms, %d over 5 ms, %d unanswered\n",
              what.c_str(), s.ms.size(), p50, p99, worst, s.stalls, s.lost);
}

// What a field answers to a letter and to the backspace that takes it back.
struct FieldEchoes {
  std::string letter = "a";
  std::string backspace;
};

// Keys typed into the door's field, against cat: a letter and a backspace in turn, so that the
// field never fills, at a typing pace of a key 2 ms after the last echo. The door, cat and the bare
// one-wait loop take keys in turn, so that all meet the same load of the machine: on a shared
// machine a block of one's keys can meet a busier minute. Five rounds, each with its own ratios of
// the medians; the figures are the medians of the five.
void EchoAgainstCat(const char* field, bench::Door& door, bench::Door& cat, bench::Door& loop, int keys,
                    const FieldEchoes& echoes) {
  constexpr int kRounds = 5;
  Series doorEcho, catEcho, loopEcho;
  std::vector<double> ratios, loopRatios;
  const std::string catProc = "/proc/" + std::to_string(cat.pid);
  const double d0 = bench::UsageOf(door.procDir).seconds;
  const double c0 = bench::UsageOf(catProc).seconds;
  auto plain = [](bench::Door& d, int i) { return Echo(d, i % 2 == 0 ? "a" : "b", i % 2 == 0 ? "a" : "b"); };
  for (int round = 0; round < kRounds; ++round) {
    Series doorRound, catRound, loopRound;
    for (int i = 0; i < keys / kRounds; ++i) {
      const double d = i % 2 == 0 ? Echo(door, "a", echoes.letter) : Echo(door, "\b", echoes.backspace);
      doorRound.Add(d);
      doorEcho.Add(d);
      std::this_thread::sleep_for(2ms);
      const double c = plain(cat, i);
      catRound.Add(c);
      catEcho.Add(c);
      std::this_thread::sleep_for(2ms);
      const double l = plain(loop, i);
      loopRound.Add(l);
      loopEcho.Add(l);
      std::this_thread::sleep_for(2ms);
    }
    const double catP50 = bench::Percentile(catRound.ms, 50);
    ratios.push_back(catP50 > 0 ? bench::Percentile(doorRound.ms, 50) / catP50 : 0.0);
    loopRatios.push_back(catP50 > 0 ? bench::Percentile(loopRound.ms, 50) / catP50 : 0.0);
  }
  const double doorCpu = bench::UsageOf(door.procDir).seconds - d0;
  const double catCpu = bench::UsageOf(catProc).seconds - c0;
  Print(std::string("door's echo ") + field + " (TCP)", doorEcho);
  Print("cat's echo on the same kind of socket, in turns with it", catEcho);
  Print("a bare one-wait loop's echo (poll, recv, send), in turns with them", loopEcho);
  std::printf("    CPU a key: door %.1f us, cat %.1f us\n", 1e6 * doorCpu / static_cast<double>(keys),
              1e6 * catCpu / static_cast<double>(keys));
  std::printf("    echo p50 door / cat in each round:");
  for (const double r : ratios) std::printf(" %.2f", r);
  std::printf("; bare loop / cat:");
  for (const double r : loopRatios) std::printf(" %.2f", r);
  std::printf("\n");
  std::sort(ratios.begin(), ratios.end());
  std::sort(loopRatios.begin(), loopRatios.end());
  std::printf(
      "    %s: echo p50 door / cat, median of %d rounds: %.2f x (goal: at most 1.15 x; the bare loop: %.2f "
      "x); "
      "door's p99 %.3f ms (goal: at most 1 ms), cat's %.3f ms; door echoes over 5 ms: %d (goal: none)\n",
      field, kRounds, ratios[ratios.size() / 2], loopRatios[loopRatios.size() / 2],
      bench::Percentile(doorEcho.ms, 99), bench::Percentile(catEcho.ms, 99), doorEcho.stalls);
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::string dir = bench::MakeGameDir();
  auto [catPid, catFd] = bench::StartOnTcp({"cat"});
  bench::Door cat;
  cat.pid = catPid;
  cat.fd = catFd;
  auto [loopPid, loopFd] = bench::StartOnTcp({QV_BARE_ECHO_LOOP});
  bench::Door loop;
  loop.pid = loopPid;
  loop.fd = loopFd;

  {
    bench::Door door = bench::StartDoor(dir, 1, "UNKNOWN", bench::Line::Tcp);
    if (!bench::WaitFor(door, bench::kNamePrompt, 10s)) std::printf("the name prompt did not come\n");
    std::this_thread::sleep_for(300ms);
    bench::Pump(door);
    EchoAgainstCat("at the name prompt", door, cat, loop, keys, {"a", "\b \b"});
    bench::HangUp(door);
  }

  {
    // The word field of a running puzzle: its echoes are learnt from a first letter and backspace
    // (the letter's colour is sent with the first only, the backspace moves the cursor).
    bench::Door door = bench::StartDoor(dir, 2, "Eva Tecla", bench::Line::Tcp);
    if (!bench::WaitFor(door, bench::kMenu, 10s)) std::printf("the menu did not come\n");
    std::size_t mark = door.seen.size();
    bench::Send(door, "1");
    if (!bench::WaitFor(door, bench::kStartPrompt, 20s, mark)) std::printf("the board did not come\n");
    mark = door.seen.size();
    bench::Send(door, "C");
    if (!bench::WaitFor(door, bench::kWordPrompt, 10s, mark)) std::printf("the puzzle did not start\n");
    std::this_thread::sleep_for(300ms);
    bench::Pump(door);
    FieldEchoes echoes;
    for (int i = 0; i < 2; ++i) {
      bench::Send(door, "a");
      bench::WaitFor(door, "a", 2s, door.seen.size());
      std::this_thread::sleep_for(100ms);
      bench::Pump(door);
      mark = door.seen.size();
      bench::Send(door, "\b");
      std::this_thread::sleep_for(200ms);
      bench::Pump(door);
      echoes.backspace = door.seen.substr(mark);
    }
    // From its last blank on: a colour may come before the blanks when the gauge has just stepped.
    if (const std::size_t blank = echoes.backspace.rfind(' '); blank != std::string::npos) {
      echoes.backspace.erase(0, blank);
    }
    if (echoes.backspace.empty()) std::printf("the word field did not answer the backspace\n");
    EchoAgainstCat("in the word field", door, cat, loop, keys, echoes);
    bench::HangUp(door);
  }
  for (bench::Door* reference : {&cat, &loop}) {
    close(reference->fd);
    kill(reference->pid, SIGTERM);
    waitpid(reference->pid, nullptr, 0);
  }

  // The menu: cursor down sent whole, until the bar's right mark is drawn on its new row.
  bench::Door menu = bench::StartDoor(dir, 3, "Eva Menu", bench::Line::Tcp);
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
