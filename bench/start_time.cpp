// How long a caller waits from the door's start to its main menu, on a later start in the month
// (the start's own pause included), with the character set fixed by the sysop and with the default
// auto: a terminal that never answers the probe, a BBS terminal and a UTF-8 terminal that do. The
// caller is on a socket pair as a native door's is; each figure is the median of several starts,
// the fixed set's figure beside the others from the same run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/door_run.h"

namespace {

using namespace std::chrono_literals;

struct Terminal {
  const char* label;
  const char* charset;  // DOORKIT_CHARSET
  const char* answer;   // what the terminal answers the probe's two requests with; null: nothing
  std::string_view menu;
};

constexpr std::string_view kProbeEnd = "\xE2\x95\x90\x1b[6n";
constexpr std::string_view kMenuUtf8 = " Men\xC3\xBA principal ";

// One start: milliseconds from the fork to the menu's title on the caller's line.
double StartToMenu(const std::string& dir, const Terminal& t) {
  const bench::Clock::time_point start = bench::Clock::now();
  bench::Door door = bench::StartDoor(dir, 1, "Ana Arranque", bench::Line::SocketPair,
                                      {std::string("DOORKIT_CHARSET=") + t.charset});
  bool answered = t.answer == nullptr;
  double ms = -1;
  while (bench::MsSince(start) < 20000) {
    bench::WaitFor(door, answered ? t.menu : kProbeEnd, 20s);
    if (!answered) {
      bench::Send(door, t.answer);
      answered = true;
      continue;
    }
    if (door.seen.find(t.menu) != std::string::npos) ms = bench::MsSince(start);
    break;
  }
  if (ms < 0) std::printf("%s: no menu\n", t.label);
  bench::HangUp(door);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string dir = bench::MakeGameDir();
  // This month's date file: every start is a later one, with its pause.
  const std::time_t now = std::time(nullptr);
  char date[16];
  std::strftime(date, sizeof date, "%m-01-%Y", std::localtime(&now));
  bench::WriteFile(dir + "/qqorv.lst", "\"" + std::string(date) + "\"\r\n");
  const Terminal terminals[] = {
      {"fixed cp437 (reference)", "cp437", nullptr, bench::kMenu},
      {"auto, a terminal that never answers", "auto", nullptr, bench::kMenu},
      {"auto, a BBS terminal answering", "auto", "\x1b[1;1R\x1b[1;4R", bench::kMenu},
      {"auto, a UTF-8 terminal answering", "auto", "\x1b[1;1R\x1b[1;2R", kMenuUtf8},
  };
  std::vector<double> medians;
  for (const Terminal& t : terminals) {
    std::vector<double> ms;
    for (int i = 0; i < starts; ++i) ms.push_back(StartToMenu(dir, t));
    medians.push_back(bench::Percentile(ms, 50));
  }
  std::printf("start to the main menu on a later start in the month, median of %d starts each:\n", starts);
  for (std::size_t i = 0; i < medians.size(); ++i) {
    std::printf("  %-38s %7.0f ms  (%+5.0f ms beside the fixed set; goal: no slower)\n", terminals[i].label,
                medians[i], medians[i] - medians[0]);
  }
  bench::RemoveGameDir(dir);
  return 0;
}
