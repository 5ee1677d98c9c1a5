// Plays a scripted session of the real door and keeps the caller's screen at four moments (the
// main menu, the board during a game, the score card, the top ten) as 80 x 25 BIN files (a code
// page 437 byte and a PC attribute per cell), which tools/pictures.sh renders with ansilove.
// The screens are what a caller's ANSI-BBS terminal shows: the door's byte stream on a telnet
// socket, read back through libvterm as the tests read it.
//   record_screens OUT_DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "doorkit/platform/cp437.h"
#include "tests/support/door_process.h"

namespace {

using namespace std::chrono_literals;

const std::string kMenuTitle = " Men\xA3 principal ";
const std::string kWordPrompt = " Escriba una palabra > ";

// A fixed month with a few players, so that the pictures look like a board in use.
const std::string kScores = std::string("\"Last Month\",0,1830,0,\"Marta Gil\"\r\n") +
                            "\"All Time\",0,2410,0,\"Pablo Ruiz\"\r\n"
                            "\"Eva Sanz\",1450,1,18,\"12-21-2026\"\r\n"
                            "\"Juan Sol\",1210,1,16,\"12-21-2026\"\r\n"
                            "\"Ana Paz\",980,1,12,\"12-20-2026\"\r\n"
                            "\"Luis Rey\",640,1,9,\"12-21-2026\"\r\n"
                            "\"Rosa Diaz\",310,1,4,\"12-19-2026\"\r\n";

bool Check(const ::testing::AssertionResult& r) {
  if (!r) std::cerr << r.message() << "\n";
  return static_cast<bool>(r);
}

// Waits until the caller's screen has stopped changing for a moment.
void Settle(qvtest::DoorProcess& door) {
  std::size_t seen = door.CallerBytes().size();
  auto quietSince = std::chrono::steady_clock::now();
  (void)door.WaitUntil(
      [&] {
        const std::size_t now = door.CallerBytes().size();
        if (now != seen) {
          seen = now;
          quietSince = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - quietSince > 700ms;
      },
      10s, "a still screen");
}

void SaveBin(qvtest::ScreenOracle& screen, const std::string& path) {
  std::string bin;
  for (int row = 1; row <= qvtest::kScreenRows; ++row) {
    for (int column = 1; column <= qvtest::kScreenColumns; ++column) {
      const auto cell = screen.Cell(row, column);
      bin += static_cast<char>(cell.ch);
      bin += static_cast<char>(cell.attr);
    }
  }
  std::ofstream(path, std::ios::binary) << bin;
  std::cout << path << "\n";
}

// Dictionary words the puzzle's letters spell, longest first.
std::vector<std::string> Spellable(const std::string& letters, const std::string& dataDir) {
  std::ifstream in(dataDir + "/qqorv.esp", std::ios::binary);
  const std::string dict((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<char, int> have;
  for (char c : letters) ++have[c];
  std::vector<std::string> words;
  for (std::size_t at = 0; at + 8 <= dict.size(); at += 8) {
    std::string w = dict.substr(at, 8);
    w.erase(w.find_last_not_of(' ') + 1);
    if (w.size() < 4 || w.find('*') != std::string::npos) continue;
    std::map<char, int> need;
    for (char c : w) ++need[c];
    bool ok = true;
    for (const auto& [c, n] : need) ok = ok && have[c] >= n;
    if (ok && w != letters) words.push_back(w);
  }
  std::stable_sort(words.begin(), words.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: record_screens OUT_DIR\n";
    return 2;
  }
  const std::string out = argv[1];
  qvtest::DoorProcess door;
  // One puzzle in every record, so that the pictures come out the same on every run.
  std::ifstream shipped(std::string(QV_DATA_DIR) + "/puzzle.esp", std::ios::binary);
  const std::string puzzles((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
  if (puzzles.size() < 8 * 1000) {
    std::cerr << "no puzzle list in " << QV_DATA_DIR << "\n";
    return 1;
  }
  std::string one;
  for (std::size_t i = 0; i < puzzles.size() / 8; ++i) one += puzzles.substr(8 * 999, 8);
  door.Dir().WriteFile("puzzle.esp", one);
  door.Dir().WriteFile("qqorv.sco", kScores);
  door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
  door.Dir().WriteFile("door32.sys",
                       "2\r\n5\r\n38400\r\nQuorvel BBS\r\n7\r\nEva Sanz\r\neva\r\n100\r\n45\r\n1\r\n1\r\n");
  door.Start({.args = {door.Dir().PathOf("door32.sys")},
              .caller = qvtest::CallerKind::kTcp,
              .socketDescriptor = 5,
              .fakeTime = "@2026-12-22 21:00:00"});
  if (!Check(door.WaitForCaller(kMenuTitle, 20s))) return 1;
  Settle(door);
  SaveBin(door.Caller(), out + "/menu.bin");

  door.SendCaller("1");
  if (!Check(door.WaitForCaller(" Presione C para empezar partida ", 20s))) return 1;
  door.SendCaller("c");
  if (!Check(door.WaitForCaller(kWordPrompt))) return 1;
  std::string letters;
  for (int column = 1; column <= 80; ++column) {
    const auto cell = door.Caller().Cell(11, column);
    if (cell.attr == 0x4F && cell.ch != ' ') letters += static_cast<char>(cell.ch);
  }
  const auto words = Spellable(letters, QV_DATA_DIR);
  for (std::size_t i = 0; i < words.size() && i < 9; ++i) {
    door.SendCaller(words[i] + "\r");
    Settle(door);
  }
  SaveBin(door.Caller(), out + "/board.bin");

  door.SendCaller("d\r");
  if (!Check(door.WaitForCaller(" ¿Salir?  (S)í o (N)o "_cp))) return 1;
  door.SendCaller("s");
  if (!Check(door.WaitForCaller("Déle a cualquier tecla para sequir"_cp, 20s))) return 1;
  Settle(door);
  SaveBin(door.Caller(), out + "/scorecard.bin");

  door.SendCaller("x");
  if (!Check(door.WaitForCaller(kMenuTitle, 20s))) return 1;
  Settle(door);
  door.SendCaller("5");
  if (!Check(door.WaitForCaller("Juan Sol", 20s))) return 1;
  Settle(door);
  SaveBin(door.Caller(), out + "/topten.bin");
  return 0;
}
