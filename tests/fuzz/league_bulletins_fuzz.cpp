// Any bytes as a received league list or history: the readers leave out what is damaged and end,
// and no byte of the input can put an escape sequence of its own into a bulletin.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "doorkit/platform/bios_clock.h"
#include "fuzz_dir.h"
#include "league/inbound.h"
#include "league/record_files.h"
#include "league/run_failure.h"

namespace {

// What is left of a bulletin once the sequences it writes itself are taken out: no ESC.
bool OnlyOwnSequences(std::string text) {
  for (std::string_view own :
       {"\x1b[?7h", "\x1b[255D", "\x1b[40m", "\x1b[31m", "\x1b[32m", "\x1b[33m", "\x1b[35m", "\x1b[36m"}) {
    for (std::size_t at = text.find(own); at != std::string::npos; at = text.find(own, at))
      text.erase(at, own.size());
  }
  return text.find('\x1b') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string dir = fuzzdir::Make("bulletins");
  const std::string path = dir + "QQ7003.DAT";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  platform::DrivenClock clock({2026, 12, 15, 13, 5, 9, 0});
  league::RunContext run;
  run.paths.programDir = dir;
  run.paths.log = dir + "qorvibbs.log";
  run.clock = &clock;
  try {
    league::RecordFile scoreFile = league::OpenRecordFile(run, 0, path);
    const auto scores = league::ReadScoreRecords(run, scoreFile);
    if (!OnlyOwnSequences(league::ScoreBulletin(scores, "Sur BBS", "12-15-2026", "13:05:09")))
      __builtin_trap();
    league::RecordFile lineFile = league::OpenRecordFile(run, 0, path);
    const auto lines = league::ReadScoreLines(run, lineFile, 0);
    if (lines.lines.size() != scores.size()) __builtin_trap();
    league::RecordFile hofFile = league::OpenRecordFile(run, 0, path);
    const auto history = league::ReadHofRecords(run, hofFile);
    if (!OnlyOwnSequences(league::HofBulletin(history, "Sur BBS"))) __builtin_trap();
  } catch (const league::RunFailure&) {
  }
  ::unlink(run.paths.log.c_str());
  return 0;
}
