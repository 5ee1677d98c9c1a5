// Any bytes as espqorv.cfg: the configuration is read or refused with a reason, never guessed, and
// what is read lies in the ranges the game counts on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/game_files.h"
#include "fuzz_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const common::ConfigResult parsed = common::ParseConfig(text);
  if (parsed.ok()) {
    const common::GameConfig& c = *parsed;
    if (c.turnsPerDay < 1 || c.turnsPerDay > 32767) __builtin_trap();
    if (c.minutesPerPuzzle < 1 || c.minutesPerPuzzle > 9) __builtin_trap();
  } else if (parsed.reason().empty() || parsed.failure().values < 0 || parsed.failure().values > 7) {
    __builtin_trap();
  }

  // The same through the file, as the game reads it (which reads at most 64 KiB of it).
  if (size > 64 * 1024) return 0;
  static const std::string dir = fuzzdir::Make("config");
  const common::GameFiles files = common::MakeGameFiles(dir);
  fuzzdir::Write(files.config, text);
  const common::ConfigResult read = common::ReadConfig(files, [] { __builtin_trap(); });
  if (read.ok() != parsed.ok()) __builtin_trap();
  if (!read.ok() &&
      (read.failure().kind != parsed.failure().kind || read.failure().values != parsed.failure().values))
    __builtin_trap();
  if (read.ok() && (read->turnsPerDay != parsed->turnsPerDay ||
                    read->minutesPerPuzzle != parsed->minutesPerPuzzle || read->bbsName != parsed->bbsName))
    __builtin_trap();
  return 0;
}
