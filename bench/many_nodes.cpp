// Many nodes on one game directory, as real processes: 200 doors (or the count given) started
// together, each for a caller of its own on a socket pair, timed until the last one is at its main
// menu; then all are taken to the board, all leave the puzzle before its start at once, and each
// is timed from that key to the prompt that follows the score card (the score file updated and
// the bulletins rewritten). The references are one node alone doing the same, in the same run.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_run.h"

namespace {

using namespace std::chrono_literals;

struct Result {
  std::vector<double> toMenu;  // ms from the start of all to each node's menu
  std::vector<double> toCard;  // ms from the quit key to each node's prompt after the card
  int failed = 0;
};

// Waits on every door until its needle has come after its mark; ms from t0 for each.
std::vector<double> WaitAll(std::vector<bench::Door>& doors, std::string_view needle,
                            const std::vector<std::size_t>& marks, bench::Clock::time_point t0, int& failed) {
  std::vector<double> at(doors.size(), -1);
  std::size_t left = doors.size();
  const auto until = bench::Clock::now() + 300s;
  while (left > 0 && bench::Clock::now() < until) {
    bool progress = false;
    for (std::size_t i = 0; i < doors.size(); ++i) {
      if (at[i] >= 0) continue;
      if (bench::Pump(doors[i])) progress = true;
      if (doors[i].seen.find(needle, marks[i]) != std::string::npos) {
        at[i] = bench::MsSince(t0);
        --left;
      }
    }
    if (!progress) std::this_thread::sleep_for(1ms);
  }
  failed += static_cast<int>(left);
  std::vector<double> done;
  for (double v : at) {
    if (v >= 0) done.push_back(v);
  }
  return done;
}

Result Run(int count) {
  const std::string dir = bench::MakeGameDir();
  Result r;
  std::vector<bench::Door> doors;
  std::vector<std::size_t> marks(static_cast<std::size_t>(count), 0);
  const auto t0 = bench::Clock::now();
  for (int n = 1; n <= count; ++n) {
    doors.push_back(bench::StartDoor(dir, n, "Jugador " + std::to_string(n), bench::Line::SocketPair));
  }
  r.toMenu = WaitAll(doors, bench::kMenu, marks, t0, r.failed);
  for (std::size_t i = 0; i < doors.size(); ++i) {
    marks[i] = doors[i].seen.size();
    bench::Send(doors[i], "1");
  }
  WaitAll(doors, bench::kStartPrompt, marks, bench::Clock::now(), r.failed);
  std::this_thread::sleep_for(300ms);
  for (std::size_t i = 0; i < doors.size(); ++i) {
    bench::Pump(doors[i]);
    marks[i] = doors[i].seen.size();
  }
  const auto t1 = bench::Clock::now();
  for (auto& door : doors) bench::Send(door, "D");
  r.toCard = WaitAll(doors, bench::kAfterCard, marks, t1, r.failed);
  bench::HangUpAll(doors);
  bench::RemoveGameDir(dir);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  Result alone = Run(1);
  Result many = Run(count);
  const double aloneMenu = bench::Percentile(alone.toMenu, 100);
  const double aloneCard = bench::Percentile(alone.toCard, 100);
  const double lastMenu = bench::Percentile(many.toMenu, 100);
  const double medianCard = bench::Percentile(many.toCard, 50);
  const double worstCard = bench::Percentile(many.toCard, 100);
  std::printf("one node alone: at its menu after %.0f ms; quit to the prompt after the card %.0f ms\n",
              aloneMenu, aloneCard);
  std::printf(
      "%d nodes started together: the last at its menu after %.0f ms (goal: at most 3000 ms), %.0f ms beyond "
      "one node's start\n",
      count, lastMenu, lastMenu - aloneMenu);
  std::printf(
      "%d nodes quit together: to the prompt after the card median %.0f ms, worst %.0f ms, worst %.0f ms "
      "beyond one node's (goal: at most 2000 ms beyond)\n",
      count, medianCard, worstCard, worstCard - aloneCard);
  if (alone.failed + many.failed > 0) std::printf("%d waits did not end\n", alone.failed + many.failed);
  return 0;
}
