// What the end of a game costs the node as the month fills up: the score update (the find and the
// rewrite under the data lock, flushed and renamed) and the top ten with its two bulletins, for
// score files of 1,000, 10,000 and 100,000 players (or the sizes given as arguments), on real
// files in a temporary directory. Prints milliseconds per game.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/bulletins.h"
#include "game/score_update.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void Run(int players) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  const std::string dir = pattern + "/";
  {
    std::ofstream out(dir + "qqorv.sco", std::ios::binary);
    out << "\"Last Month\",0,900,0,\"Eva\"\r\n\"All Time\",0,1500,0,\"Gil\"\r\n";
    for (int i = 0; i < players; ++i) {
      out << "\"Jugador " << i << "\"," << (i * 7919) % 5000 << ",1," << i % 30 << ",\"12-21-2026\"\r\n";
    }
  }
  const game::GameFiles files = game::MakeGameFiles(dir);
  const WaitStep step = [] { ::usleep(1000); };
  const int games = players >= 100000 ? 10 : 50;
  std::chrono::steady_clock::duration update{}, bulletins{};
  for (int g = 0; g < games; ++g) {
    // Callers spread over the file, so the find does not always stop early.
    const std::string key = "Jugador " + std::to_string((g * 7 + 1) * players / (games * 7 + 1));
    const auto t0 = std::chrono::steady_clock::now();
    if (!game::UpdateScore(files, key, 120, "12-22-2026", step).ok()) std::fprintf(stderr, "update failed\n");
    const auto t1 = std::chrono::steady_clock::now();
    if (!game::WriteBulletins(files, game::GameConfig{}, "12-22-2026", step).ok())
      std::fprintf(stderr, "bulletins failed\n");
    const auto t2 = std::chrono::steady_clock::now();
    update += t1 - t0;
    bulletins += t2 - t1;
  }
  std::printf("%7d players: update %8.2f ms, bulletins %8.2f ms, per game %8.2f ms (%d games)\n", players,
              Ms(update) / games, Ms(bulletins) / games, Ms(update + bulletins) / games, games);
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
