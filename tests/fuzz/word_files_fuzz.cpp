// Any bytes in the word files: the shipped dictionary with a piece of the input laid over it (or
// cut short), the input as the puzzle list. The count, the look-up and the pick end, and what they
// report fits the files: a count no larger than the records read, a puzzle of eight bytes with at
// least forty words, or a failure that names its file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/kit_state.h"
#include "fuzz_dir.h"
#include "fuzz_kit.h"
#include "game/puzzle.h"
#include "game/puzzle_files.h"

namespace {

const std::string& Shipped(const char* name) {
  static std::string files[2];
  std::string& f = files[name[0] == 'q' ? 0 : 1];
  if (f.empty()) f = fuzzdir::Read(std::string(QV_DATA_DIR) + "/" + name);
  return f;
}

// The shipped file with the input's bytes laid over it at `at`, cut there when cut is set.
std::string Overlaid(const std::string& shipped, std::size_t at, std::string_view bytes, bool cut) {
  std::string out = shipped;
  at %= out.size() + 1;
  out.replace(at, std::min(bytes.size(), out.size() - at), bytes);
  if (cut) out.resize(std::min(out.size(), at + bytes.size()));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  static const std::string dir = fuzzdir::Make("words");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Bytes 0-1: where the input lands in the files, in records; byte 2: cut the dictionary (bit 0)
  // or the puzzle list (bit 1) short there; bytes 3-10: the letters counted and the word looked
  // up; the rest: the bytes laid over both files.
  const std::size_t at = (static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8)) *
                         static_cast<std::size_t>(game::kRecordBytes);
  const std::string_view letters = input.substr(3, 8);
  const std::string_view rest = input.substr(11);
  const std::string dictionary = Overlaid(Shipped("qqorv.esp"), at, rest, data[2] & 1);

  game::PuzzleFiles files;
  files.dictionaryPath = dir + "qqorv.esp";
  files.puzzlePath = dir + "puzzle.esp";
  files.busyWait = [] { __builtin_trap(); };
  fuzzdir::Write(files.dictionaryPath, dictionary);
  fuzzdir::Write(files.puzzlePath, Overlaid(Shipped("puzzle.esp"), at, rest, data[2] & 2));

  platform::File file;
  if (platform::StatusOf(platform::OpenFile(files.dictionaryPath, platform::OpenMode::Read,
                                            platform::Share::Shared, file)) != platform::OpenStatus::Ok)
    __builtin_trap();
  int32_t count = -1;
  const game::DataResult counted = game::CountPossibleWords(file, files.dictionaryPath, letters, count);
  if (counted.ok() && (count < 0 || count > 2 * common::kDictionaryRecords)) __builtin_trap();
  if (!counted.ok() && counted.failure().file.empty()) __builtin_trap();
  file.Close();

  doorkit::DoorKit kit;
  fuzzkit::StartLocalKit(kit);
  try {
    game::DataResult problem;
    (void)game::LookUpWord(kit, files, letters, &problem);
    game::PuzzleState state;
    const game::DataResult picked = game::PickPuzzle(kit, files, state);
    if (picked.ok() && (state.puzzleWord.size() != 8 || state.possibleCount < 40)) __builtin_trap();
    if (!picked.ok() && (picked.failure().file.empty() || !state.puzzleWord.empty())) __builtin_trap();
  } catch (const doorkit::DoorExit&) {
    __builtin_trap();  // nothing here may end the session
  }
  return 0;
}
