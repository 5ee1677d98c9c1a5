// What the end of a game costs the node as the month fills up: the score update and the top ten
// with its two bulletins, as the game runs them after the score card, for score files of 1,000,
// 10,000 and 100,000 players (or the sizes given as arguments), on real files in a temporary
// directory; and the month's roll-over of the same file. The update is the call the caller waits
// for, up to the month's total on the card; the close of the old file, which the game leaves until
// the total is shown, is timed apart and printed beside it; so is the roll-over's, which the game
// leaves until its pause after the new month's message. Each is printed next to a cp of the
// same file measured in the same run (the median of five), and next to a cp whose copy is then
// written to the disk (fsync), which is the durability the score file is given.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/month_rollover.h"
#include "game/bulletins.h"
#include "game/score_update.h"

namespace {

using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void WriteScores(const std::string& path, int players) {
  std::ofstream out(path, std::ios::binary);
  out << "\"Last Month\",0,900,0,\"Eva\"\r\n\"All Time\",0,1500,0,\"Gil\"\r\n";
  for (int i = 0; i < players; ++i) {
    out << "\"Jugador " << i << "\"," << (i * 7919) % 5000 << ",1," << i % 30 << ",\"12-21-2026\"\r\n";
  }
  out.close();
  // A score file a game wrote is on the disk already: the measured step must not also pay for
  // writing the fixture out (the first sync of any file would).
  const int fd = open(path.c_str(), O_RDONLY);
  fsync(fd);
  close(fd);
}

// cp of the file as a process, the median of five; with sync, the copy is then written to the disk.
double CopyMs(const std::string& from, const std::string& to, bool sync) {
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    std::filesystem::remove(to);
    const auto t0 = Steady::now();
    const pid_t pid = fork();
    if (pid == 0) {
      execlp("cp", "cp", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    waitpid(pid, nullptr, 0);
    if (sync) {
      const int fd = open(to.c_str(), O_RDONLY);
      fsync(fd);
      close(fd);
    }
    runs.push_back(Ms(Steady::now() - t0));
  }
  return Median(runs);
}

void Run(int players) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  const std::string dir = pattern + "/";
  WriteScores(dir + "qqorv.sco", players);
  const common::GameFiles files = common::MakeGameFiles(dir);
  const WaitStep step = [] { ::usleep(1000); };
  const int games = players >= 100000 ? 10 : 50;
  std::vector<double> perGame;
  std::vector<double> closes;
  for (int g = 0; g < games; ++g) {
    // Callers spread over the file, so the find does not always stop early.
    const std::string key = "Jugador " + std::to_string((g * 7 + 1) * players / (games * 7 + 1));
    const auto t0 = Steady::now();
    game::GameScores r =
        game::UpdateScoreAndBulletins(files, common::GameConfig{}, key, 120, "12-22-2026", step);
    perGame.push_back(Ms(Steady::now() - t0));
    if (!r.update.ok() || !r.bulletins.ok()) std::fprintf(stderr, "the update failed\n");
    // The old file's close, which frees its blocks: the game does it once the month's total is
    // shown, so it is timed apart.
    const auto t1 = Steady::now();
    r.oldScores.Close();
    closes.push_back(Ms(Steady::now() - t1));
  }
  const double game = Median(perGame);
  const double cp = CopyMs(dir + "qqorv.sco", dir + "copy.sco", false);
  const double cpSync = CopyMs(dir + "qqorv.sco", dir + "copy.sco", true);
  std::printf(
      "%7d players: score update + bulletins %8.2f ms a game (median of %d; the call, up to the "
      "month's total); cp %6.2f ms: %5.1f x (goal: at most 3 x); cp + fsync %6.2f ms: %5.1f x\n",
      players, game, games, cp, game / cp, cpSync, game / cpSync);
  std::printf(
      "%7d players: then the old file's close after the total %6.2f ms (median); call + close "
      "%8.2f ms: %5.1f x cp\n",
      players, Median(closes), game + Median(closes), (game + Median(closes)) / cp);

  // The roll-over of the same month, timed on fresh copies of the file; the closed month's file is
  // let go of by the game before its pause, timed apart.
  std::vector<double> rolls;
  std::vector<double> rollCloses;
  for (int i = 0; i < 5; ++i) {
    WriteScores(dir + "qqorv.sco", players);
    std::ofstream(dir + "qqorv.lst", std::ios::binary) << "\"12-28-2026\"\r\n";
    const auto t0 = Steady::now();
    common::MonthCheckResult r = common::RollOverMonth(files, "01-03-2027", common::RollOverFor::Game, step);
    rolls.push_back(Ms(Steady::now() - t0));
    if (!r.ok()) {
      std::fprintf(stderr, "the roll-over failed: %s\n", r.reason().c_str());
      continue;
    }
    const auto t1 = Steady::now();
    r->oldScores.reset();
    rollCloses.push_back(Ms(Steady::now() - t1));
  }
  WriteScores(dir + "qqorv.sco", players);
  const double roll = Median(rolls);
  std::printf(
      "%7d players: month roll-over %8.2f ms (median of 5; the call, up to the game's pause); cp "
      "%6.2f ms: %5.1f x (goal: at most 3 x); cp + fsync %6.2f ms: %5.1f x\n",
      players, roll, cp, roll / cp, cpSync, roll / cpSync);
  if (!rollCloses.empty()) {
    const double rollClose = Median(rollCloses);
    std::printf(
        "%7d players: then the old file's close before the pause %6.2f ms (median); call + close "
        "%8.2f ms: %5.1f x cp\n",
        players, rollClose, roll + rollClose, (roll + rollClose) / cp);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  for (int n : sizes) Run(n);
  return 0;
}
