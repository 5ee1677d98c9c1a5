// What a node holds in memory: espqorv as a process at its main menu, and after a game on a month
// of 100,000 players (or the count given), its caller going to the board and leaving the puzzle
// before its start, so that the score update and the top ten run over the whole file. At each the
// node's private pages (USS: Private_Clean + Private_Dirty), its proportional share (PSS) and its
// resident size (RSS, mostly the shared library pages every process maps) are read from
// /proc/PID/smaps_rollup, and the peak resident size (VmHWM) from /proc/PID/status. A node alone
// is the only one to map its program, whose pages it touched then count as its own; so the menu is
// measured again with a second node of the same program at its menu. The references, in the same
// run: the same game on a month with no players, and cat waiting on a socket.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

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

struct Figures {
  bench::Memory menu, afterGame;
  bench::Memory besideAnother;  // at the menu while a second node of the same program is at its own
  long peakKb = -1;
};

Figures OneGame(int players) {
  const std::string dir = bench::MakeGameDir();
  std::string scores = "\"Last Month\",0,900,0,\"Eva\"\r\n\"All Time\",0,1500,0,\"Gil\"\r\n";
  for (int i = 0; i < players; ++i) {
    scores += "\"Jugador " + std::to_string(i) + "\"," + std::to_string((i * 7919) % 5000) + ",1," +
              std::to_string(i % 30) + ",\"12-01-2026\"\r\n";
  }
  bench::WriteFile(dir + "/qqorv.sco", scores);
  bench::Door door = bench::StartDoor(dir, 1, "Ana Memoria", bench::Line::SocketPair);
  Figures f;
  if (bench::WaitFor(door, bench::kMenu, 20s)) {
    std::this_thread::sleep_for(300ms);
    bench::Pump(door);
    f.menu = bench::MemoryOf(door.procDir);
    // The program's pages are private to a node that runs alone; beside another node they are
    // shared, and what is left is what each further node costs.
    bench::Door other = bench::StartDoor(dir, 2, "Eva Memoria", bench::Line::SocketPair);
    if (bench::WaitFor(other, bench::kMenu, 20s)) {
      std::this_thread::sleep_for(300ms);
      bench::Pump(other);
      f.besideAnother = bench::MemoryOf(door.procDir);
    }
    bench::HangUp(other);
    std::size_t mark = door.seen.size();
    bench::Send(door, "1");
    if (bench::WaitFor(door, bench::kStartPrompt, 20s, mark)) {
      mark = door.seen.size();
      bench::Send(door, "D");
      if (bench::WaitFor(door, bench::kAfterCard, 60s, mark)) {
        std::this_thread::sleep_for(300ms);
        bench::Pump(door);
        f.afterGame = bench::MemoryOf(door.procDir);
        f.peakKb = PeakKb(door.procDir);
      }
    }
  }
  if (f.peakKb < 0) std::printf("the game on %d players did not come to its end\n", players);
  bench::HangUp(door);
  bench::RemoveGameDir(dir);
  return f;
}

void Print(const char* what, const bench::Memory& m, const char* goal) {
  std::printf("%-48s USS %5ld KB (%.2f MB; goal: %s), PSS %5ld KB, RSS %5ld KB\n", what, m.ussKb,
              static_cast<double>(m.ussKb) / 1024.0, goal, m.pssKb, m.rssKb);
}

}  // namespace

int main(int argc, char** argv) {
  const int players = argc > 1 ? std::atoi(argv[1]) : 100000;
  auto [catPid, catFd] = bench::StartOnTcp({"cat"});
  std::this_thread::sleep_for(200ms);
  const bench::Memory cat = bench::MemoryOf("/proc/" + std::to_string(catPid));
  close(catFd);
  kill(catPid, SIGTERM);
  waitpid(catPid, nullptr, 0);
  const Figures empty = OneGame(0);
  const Figures full = OneGame(players);
  const std::string after = "node after a game on " + std::to_string(players) + " players:";
  Print("node at its main menu, alone:", full.menu, "at most 0.9 MB");
  Print("node at its main menu, beside a second node:", full.besideAnother, "reference");
  Print(after.c_str(), full.afterGame, "at most 1.1 MB");
  Print("node after a game on a month with no players:", empty.afterGame, "reference");
  Print("cat waiting on a socket:", cat, "reference");
  std::printf("node's peak resident size (VmHWM) after the game: %ld KB on %d players, %ld KB on none\n",
              full.peakKb, players, empty.peakKb);
  return 0;
}
