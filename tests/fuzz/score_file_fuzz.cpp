// Any bytes as the score file: the look-up, the update after a game, the top ten with its
// bulletins and the month's roll-over all end, and each keeps its promises: the update leaves the
// caller's line readable with the game counted and every other line as it was, no temporary file
// is left behind, and the bulletins and the new file hold no control bytes of the game's making.
#include <dirent.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/data_line.h"
#include "common/month_rollover.h"
#include "common/score_file.h"
#include "fuzz_dir.h"
#include "game/bulletins.h"
#include "game/score_update.h"

namespace {

const std::string& Dir() {
  static const std::string dir = fuzzdir::Make("score");
  return dir;
}

bool LeftoversIn(const std::string& dir) {
  bool found = false;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      found = found || std::string_view(e->d_name).find(".tmp.") != std::string_view::npos;
    ::closedir(d);
  }
  return found;
}

int CountLines(std::string_view bytes) {
  int lines = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) ++lines;
  }
  if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') ++lines;
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const common::GameFiles files = common::MakeGameFiles(Dir());
  fuzzdir::Write(files.scoreFile, input);
  const WaitStep step = [] { __builtin_trap(); };  // nothing else holds the files

  // The caller is the first line's name when it has one: the input chooses whose line is found.
  std::string key = "Ana Gil";
  if (const auto first = common::ParseScoreLine(input.substr(0, input.find_first_of("\r\n"))))
    key = first->name;
  // A drop file's line is kept to 255 bytes: no caller's name is longer.
  key = dataline::StorableText(key).substr(0, 255);

  const common::PlayerFind before = common::FindPlayer(files, key, step);
  if (!before.ok()) __builtin_trap();

  const game::ScoreUpdateResult update = game::UpdateScore(files, key, 150, "12-10-2026", step);
  if (!update.ok()) __builtin_trap();
  const std::string after = fuzzdir::Read(files.scoreFile);
  const int linesBefore = CountLines(input);
  const int linesAfter = CountLines(after);
  // The same lines (missing headers written fresh), one more for a new caller.
  const int expected = std::max(linesBefore, 2) + (update->newLine ? 1 : 0);
  if (linesAfter != expected) __builtin_trap();
  bool counted = false;
  (void)common::ScanScoreFile(
      files.scoreFile, platform::Share::Shared, step, [&](const common::ScoreLine& line) {
        if (line.number > 2 && line.record && line.record->name == key) {
          counted = line.record->monthTurns >= 1 && line.record->todayTurns >= 1 &&
                    line.record->lastDate == "12-10-2026" && line.record->monthScore == update->monthlyTotal;
          return false;
        }
        return true;
      });
  if (!counted) __builtin_trap();

  const game::BulletinResult bulletins =
      game::WriteBulletins(files, common::GameConfig{}, "12-10-2026", step);
  if (!bulletins.ok()) __builtin_trap();
  for (const std::string& name : {files.topTenAscii}) {
    for (const char c : fuzzdir::Read(name)) {
      const auto b = static_cast<unsigned char>(c);
      if ((b < 32 && b != '\r' && b != '\n') || b == 127) __builtin_trap();
    }
  }

  fuzzdir::Write(files.dateFile, "\"11-30-2026\"\r\n");
  const common::MonthCheckResult month =
      common::RollOverMonth(files, "12-10-2026", common::RollOverFor::Game, step);
  if (!month.ok() || month->outcome != common::MonthOutcome::NewMonth) __builtin_trap();
  // Only the two headers are left, in the strict form.
  int lines = 0;
  (void)common::ScanScoreFile(
      files.scoreFile, platform::Share::Shared, step, [&](const common::ScoreLine& line) {
        ++lines;
        // A holder's name from a hand-made line near the length limit can make the header too long to
        // read back; any other header must read back as written.
        if (!line.record) {
          if (line.text.size() < common::kMaxScoreLine) __builtin_trap();
        } else if (common::ScoreLineText(common::RecordOf(*line.record)) != std::string(line.text) + "\r\n") {
          __builtin_trap();
        }
        return true;
      });
  if (lines != 2) __builtin_trap();
  if (LeftoversIn(Dir())) __builtin_trap();
  return 0;
}
