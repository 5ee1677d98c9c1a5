// Stands for the game's nodes finishing games one after another: each game adds a new player
// "P<i>" with total i to the score file through the game's own score update (the data lock, a
// renamed temporary file), until the file named by its second argument appears.
//   qv_game_finisher <game directory/> <stop file> <date MM-DD-YYYY>
// Prints the number of games it finished.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/file_exists.h"
#include "common/game_files.h"
#include "game/score_update.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const common::GameFiles files = common::MakeGameFiles(argv[1]);
  const WaitStep step = [] { ::usleep(2000); };
  int games = 0;
  while (!FEXIST(argv[2]) && games < 100000) {
    const int i = games + 1;
    if (!game::UpdateScore(files, "P" + std::to_string(i), i, argv[3], step).ok()) return 1;
    games = i;
    ::usleep(20000);  // games finish one after another, not all at once
  }
  std::printf("%d\n", games);
  return 0;
}
