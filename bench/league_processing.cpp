// The league's two heavy steps on real files in a temporary directory:
// - the coordinator's ranking of a node score file of 1,000,000 records (or the count given as
//   the first argument), read, stable-sorted by score and written as the league score list,
//   against GNU sort -s -t, -k2,2nr on the same records; both outputs must be the same bytes;
// - a hub with 200 downlinks (or the second argument): its OUTBOUND, every downlink's score file
//   merged (goal: 2 s), and its INBOUND, the received league list shown and forwarded, a message
//   per downlink and kind.
// Prints milliseconds.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/platform/bios_clock.h"
#include "league/commands.h"
#include "league/coordinator.h"
#include "league/local_screen.h"
#include "league/record_files.h"
#include "league/run_files.h"

namespace {

namespace fs = std::filesystem;

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::string TempDir() {
  std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Ranking(int records) {
  const std::string dir = TempDir();
  const std::string nodeFile = dir + "/QORV5.001";
  const std::string plain = dir + "/records.txt";
  {
    std::ofstream node(nodeFile, std::ios::binary), rec(plain, std::ios::binary);
    node << "\"3\"\r\n\"5\"\r\n";
    uint32_t x = 12345;
    for (int i = 0; i < records; ++i) {
      x = x * 1103515245u + 12345u;
      const int score = 1 + static_cast<int>((x >> 8) % 20000);  // many equal scores
      const std::string line = "\"Jugador " + std::to_string(i) + "\"," + std::to_string(score) + ",\"BBS " +
                               std::to_string(i % 500) + "\",\"Ciudad " + std::to_string(i % 97) +
                               "   \"\r\n";
      node << line;
      rec << line;
    }
  }
  league::RunContext run;
  run.paths.programDir = dir + "/";
  run.paths.log = dir + "/qorvibbs.log";
  const std::unique_ptr<platform::BiosClock> clock = platform::MakeSystemClock();
  run.clock = clock.get();

  const auto t0 = std::chrono::steady_clock::now();
  league::RecordFile file = league::OpenRecordFile(run, 26, nodeFile);
  const league::ScoreLines table = league::ReadScoreLines(run, file, 2);
  const auto tRead = std::chrono::steady_clock::now();
  std::vector<int32_t> scores;
  for (const auto& l : table.lines) scores.push_back(l.score);
  const std::vector<uint32_t> order = league::RankOrder(scores);
  const auto tSort = std::chrono::steady_clock::now();
  std::string text;
  text.reserve(table.bytes.size());
  for (const uint32_t i : order) text += table.LineAt(i);
  const auto tText = std::chrono::steady_clock::now();
  league::ReplaceWholeFile(dir + "/qorvibbs.dat", text);
  const auto t1 = std::chrono::steady_clock::now();
  const std::string command = "LC_ALL=C sort -s -t, -k2,2nr " + plain + " > " + dir + "/sorted.txt";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "sort failed\n");
  const auto t2 = std::chrono::steady_clock::now();
  const bool same = ReadAll(dir + "/qorvibbs.dat") == ReadAll(dir + "/sorted.txt");
  std::printf(
      "ranking of %d records: qorvibbs %.0f ms (read %.0f, sort %.0f, lines %.0f, written and flushed %.0f), "
      "GNU sort -s -t, -k2,2nr %.0f ms, same order: %s\n",
      records, Ms(t1 - t0), Ms(tRead - t0), Ms(tSort - tRead), Ms(tText - tSort), Ms(t1 - tText), Ms(t2 - t1),
      same ? "yes" : "NO");
  fs::remove_all(dir);
}

std::string Code(int i) { return std::to_string(100 + i); }

void HubRun(int downlinks) {
  const std::string dir = TempDir();
  auto write = [&](const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(dir + "/" + name).parent_path());
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  };
  write("espqorv.cfg", "\"Norte BBS\"\r\n\"\"\r\n0\r\n\"\"\r\n\"\"\r\n3\r\n5\r\n");
  write("ibbs.cfg", "QORV002\r\n1:100/2\r\nQORV001\r\n1:100/1\r\nANORM\r\n" + dir + "/net\r\n" + dir +
                        "/in\r\nLeon   \r\nY\r\n");
  write("ibbs/.keep", "");
  write("net/.keep", "");
  std::string hubList, list, scores = "\"Last Month\",0,0,0,\"\"\r\n\"All Time\",0,0,0,\"\"\r\n";
  for (int p = 0; p < 50; ++p)
    scores += "\"Local " + std::to_string(p) + "\"," + std::to_string(p + 1) + ",1,1,\"12-14-2026\"\r\n";
  write("qqorv.sco", scores);
  write("qqorv.lst", "\"12-01-2026\"\r\n");
  for (int i = 0; i < downlinks; ++i) {
    hubList +=
        "\"" + Code(i) + "\",\"1:101/" + std::to_string(i + 1) + "\",\"BBS " + Code(i) + "\",\"ANORM\"\r\n";
    std::string file = "\"3\"\r\n\"5\"\r\n";
    for (int p = 0; p < 20; ++p) {
      const std::string rec = "\"Jugador " + Code(i) + "-" + std::to_string(p) + "\"," +
                              std::to_string(p * 37 % 900 + 1) + ",\"BBS " + Code(i) + "\",\"Ciudad   \"\r\n";
      file += rec;
      list += rec;
    }
    write("in/QORV" + std::to_string(i % 99 + 1) + "." + Code(i), file);
  }
  write("ibbshub.cfg", hubList);
  write("in/QQ7002.DAT", list);
  write("in/QHOF002.DAT", "\"11/2026\",\"Nia\",900,\"BBS 100\",\"Leon   \"\r\n");

  platform::DrivenClock clock({2026, 12, 15, 22, 0, 0, 0});
  std::ostringstream out;
  std::istringstream in;
  league::LocalScreen screen;
  screen.out = &out;
  screen.in = &in;
  screen.clock = &clock;
  // BOTH's two halves one after another, as two runs of the same night.
  const auto t0 = std::chrono::steady_clock::now();
  league::RunLeague("OUTBOUND", dir + "/", clock, screen);
  const auto t1 = std::chrono::steady_clock::now();
  league::RunLeague("INBOUND", dir + "/", clock, screen);
  const auto t2 = std::chrono::steady_clock::now();
  int messages = 0;
  for (const auto& e : fs::directory_iterator(dir + "/net")) messages += e.path().extension() == ".msg";
  std::printf(
      "hub with %d downlinks: OUTBOUND %.0f ms (goal 2000 ms), INBOUND with forwarding %.0f ms, %d "
      "messages%s\n",
      downlinks, Ms(t1 - t0), Ms(t2 - t1), messages,
      fs::exists(dir + "/qorvibbs.log") ? " (the log has lines!)" : "");
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  Ranking(argc > 1 ? std::atoi(argv[1]) : 1000000);
  HubRun(argc > 2 ? std::atoi(argv[2]) : 200);
  return 0;
}
