// Plays whole games of the door in a game directory as a BBS would start it: a DOOR.SYS for each
// caller, espqorv started on it with the caller on a socket, the main menu, a puzzle begun, a few
// dictionary words spelled from the board's letters typed in, the puzzle left, the score card
// read, and the line dropped. The game's own score update records each game.
//   qv_sim_player GAMEDIR/ FAKETIME NAME...
// FAKETIME is libfaketime's ("@2026-12-26 15:00:00"). Exits 0 when every game reached its score
// card; prints one line a game, the caller and the words typed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "doorkit/kit_text.h"
#include "doorkit/platform/cp437.h"
#include "game/board.h"
#include "game/puzzle.h"
#include "game/puzzle_files.h"
#include "tests/support/door_process.h"
#include "tests/support/game_steps.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> Dictionary(const std::string& gameDir) {
  std::ifstream in(gameDir + "qqorv.esp", std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::set<std::string> words;
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    const std::string w = doorkit::UpperAscii(game::RecordWord(std::string_view(bytes).substr(at, 8)));
    if (w.size() >= 3) words.insert(w);
  }
  return {words.begin(), words.end()};
}

// One game for name; false with the reason on standard error.
bool PlayGame(const std::string& gameDir, const std::string& fakeTime, const std::string& name,
              const std::vector<std::string>& dictionary, unsigned seed) {
  { std::ofstream(gameDir + "DOOR.SYS", std::ios::binary) << qvtest::DoorSys(name); }
  qvtest::DoorProcess door;
  qvtest::DoorOptions options;
  options.installed = gameDir + "espqorv";
  options.gameFiles.clear();
  options.args = {gameDir + "DOOR.SYS"};
  options.fakeTime = fakeTime;
  door.Start(options);
  auto fail = [&](const ::testing::AssertionResult& r) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), r.message());
    return false;
  };
  if (auto r = door.WaitForCaller(qvtest::kMenuTitle, 30s); !r) return fail(r);
  door.SendCaller("1");
  if (auto r = door.WaitForCaller(" Presione C para empezar partida ", 30s); !r) return fail(r);
  door.SendCaller("c");
  if (auto r = door.WaitForCaller(game::kWordPrompt, 30s); !r) return fail(r);
  std::string letters;
  for (int column = 1; column <= 80; ++column) {
    const auto cell = door.Caller().Cell(11, column);
    if (cell.attr == 0x4F && cell.ch != ' ') letters += static_cast<char>(cell.ch);
  }
  // A few of the words the board allows, a different few for each caller and game.
  std::vector<std::string> fit;
  for (const std::string& w : dictionary) {
    if (w.size() <= letters.size() && !game::CanForm(w, letters)) fit.push_back(w);
  }
  const std::size_t count = fit.empty() ? 0 : 1 + seed % 4;
  std::string typed;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& w = fit[(seed * 7919u + i * 104729u) % fit.size()];
    door.SendCaller(w + "\r");
    (void)door.WaitUntil([] { return false; }, 150ms, "the word to be taken");
    typed += " " + w;
  }
  door.SendCaller("d\r");
  if (auto r = door.WaitForCaller(" ¿Salir?  (S)í o (N)o "_cp, 30s); !r) return fail(r);
  door.SendCaller("s");
  if (auto r = door.WaitForCaller("SUS PUNTOS", 30s); !r) return fail(r);
  door.CloseCaller();
  const qvtest::ExitStatus end = door.WaitExit(30s);
  std::printf("%s:%s\n", name.c_str(), typed.c_str());
  return end.exited;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: qv_sim_player GAMEDIR/ FAKETIME NAME...\n");
    return 2;
  }
  const std::string gameDir = argv[1];
  const std::vector<std::string> dictionary = Dictionary(gameDir);
  bool ok = true;
  for (int i = 3; i < argc; ++i) {
    unsigned seed = 0;
    for (const char c : std::string(argv[i]) + argv[2]) seed = seed * 131u + static_cast<unsigned char>(c);
    ok = PlayGame(gameDir, argv[2], argv[i], dictionary, seed) && ok;
  }
  return ok ? 0 : 1;
}
