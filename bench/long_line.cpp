// What a damaged score file with one enormous line costs every step of the menu: the look-up of
// the caller (which reads past the line to the caller's own) and the top ten, on a file with a line
// of 1 GiB (or the MiB given as the argument) between the headers and the players. Prints the
// milliseconds of each and the memory the process grew by.
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/score_file.h"
#include "game/bulletins.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

long MaxRssKiB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 1024;
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern + "/";
  {
    std::ofstream out(dir + "qqorv.sco", std::ios::binary);
    out << "\"Last Month\",0,900,0,\"Eva\"\r\n\"All Time\",0,1500,0,\"Gil\"\r\n";
    const std::string block(1 << 20, 'x');
    out << "\"Roto\",1,1,1,\"";
    for (long i = 0; i < mib; ++i) out << block;
    out << "\"\r\n\"Ana Gil\",120,1,1,\"12-21-2026\"\r\n";
  }
  const common::GameFiles files = common::MakeGameFiles(dir);
  const WaitStep step = [] {};
  const long rssBefore = MaxRssKiB();
  for (int round = 0; round < 3; ++round) {  // the first round reads from the disk, the rest from its cache
    const auto t0 = std::chrono::steady_clock::now();
    const common::PlayerFind find = common::FindPlayer(files, "Ana Gil", step);
    const auto t1 = std::chrono::steady_clock::now();
    const bool ok = game::WriteBulletins(files, common::GameConfig{}, "12-22-2026", step).ok();
    const auto t2 = std::chrono::steady_clock::now();
    std::printf("line of %ld MiB: look-up %8.1f ms (%s), top ten %8.1f ms (%s)\n", mib, Ms(t1 - t0),
                find.ok() && find->record ? "found" : "NOT FOUND", Ms(t2 - t1), ok ? "written" : "FAILED");
  }
  std::printf("memory grown by %ld KiB\n", MaxRssKiB() - rssBefore);
  std::filesystem::remove_all(dir);
  return 0;
}
