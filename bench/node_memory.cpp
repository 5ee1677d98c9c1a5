// What a node holds in memory after a game: espqorv as a process on a month of 100,000 players (or
// the count given), its caller going to the board and leaving the puzzle before its start, so that
// the score update and the top ten run over the whole file; the peak resident size (VmHWM) is read
// from /proc/PID/status at the prompt after the score card, next to the same game on a month with
// no players, measured in the same run.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/door_run.h"

namespace {

using namespace std::chrono_literals;

long PeakKb(const std::string& procDir) {
  std::ifstream in(procDir + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

long AfterAGame(int players) {
  const std::string dir = bench::MakeGameDir();
  std::string scores = "\"Last Month\",0,900,0,\"Eva\"\r\n\"All Time\",0,1500,0,\"Gil\"\r\n";
  for (int i = 0; i < players; ++i) {
    scores += "\"Jugador " + std::to_string(i) + "\"," + std::to_string((i * 7919) % 5000) + ",1," +
              std::to_string(i % 30) + ",\"12-01-2026\"\r\n";
  }
  bench::WriteFile(dir + "/qqorv.sco", scores);
  bench::Door door = bench::StartDoor(dir, 1, "Ana Memoria", bench::Line::SocketPair);
  long kb = -1;
  if (bench::WaitFor(door, bench::kMenu, 20s)) {
    std::size_t mark = door.seen.size();
    bench::Send(door, "1");
    if (bench::WaitFor(door, bench::kStartPrompt, 20s, mark)) {
      mark = door.seen.size();
      bench::Send(door, "D");
      if (bench::WaitFor(door, bench::kAfterCard, 60s, mark)) kb = PeakKb(door.procDir);
    }
  }
  if (kb < 0) std::printf("the game on %d players did not come to its end\n", players);
  bench::HangUp(door);
  bench::RemoveGameDir(dir);
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  const int players = argc > 1 ? std::atoi(argv[1]) : 100000;
  const long empty = AfterAGame(0);
  const long full = AfterAGame(players);
  std::printf(
      "node's peak memory after a game: %.1f MB (%ld KB) on %d players, %.1f MB (%ld KB) on a month with "
      "none "
      "(goal: at most 4 MB, 4096 KB)\n",
      static_cast<double>(full) / 1024.0, full, players, static_cast<double>(empty) / 1024.0, empty);
  return 0;
}
