// The dictionary work of a game on the shipped data: counting a puzzle's spellable words (the
// work of a pick) and looking a typed word up, as the game does them (one read of a letter's whole
// range) against the same work done with one read per record, side by side as a ratio.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_kit.h"
#include "doorkit/kit_text.h"
#include "doorkit/platform/files.h"
#include "game/puzzle.h"
#include "game/puzzle_files.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosEach(int rounds, const std::function<void()>& work) {
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) work();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

// One 8-byte read per record.
std::string ReadRecord(int fd, int32_t record) {
  char buf[8];
  const ssize_t n = pread(fd, buf, 8, static_cast<off_t>(record - 1) * 8);
  return n == 8 ? std::string(buf, 8) : std::string();
}

// The count of a puzzle record by record: every record of every row whose letter the puzzle holds
// (ñ's row once, with N's), each read on its own.
int32_t CountByRecord(int fd, const std::string& letters) {
  std::vector<bool> scan(common::kLetterRanges.size(), false);
  for (char c : letters) {
    const int row = game::LetterRow(static_cast<uint8_t>(c));
    if (row >= 0) scan[static_cast<std::size_t>(row)] = true;
  }
  int32_t count = 0;
  for (std::size_t row = 0; row < scan.size(); ++row) {
    if (!scan[row]) continue;
    for (int32_t r = common::kLetterRanges[row].first; r <= common::kLetterRanges[row].last; ++r) {
      const std::string word = doorkit::UpperAscii(game::RecordWord(ReadRecord(fd, r)));
      if (!game::CanForm(word, letters)) ++count;
    }
  }
  return count;
}

// The look-up record by record: the word's row from its first record to a match or the row's end.
bool LookUpByRecord(int fd, const std::string& word) {
  const int row = game::LetterRow(static_cast<uint8_t>(word[0]));
  if (row < 0) return false;
  const auto& range = common::kLetterRanges[static_cast<std::size_t>(row)];
  for (int32_t r = range.first; r <= range.last; ++r) {
    if (doorkit::UpperAscii(game::RecordWord(ReadRecord(fd, r))) == word) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : QV_DATA_DIR;
  const std::string dictionary = dir + "/qqorv.esp";
  const int fd = open(dictionary.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::printf("no dictionary at %s\n", dictionary.c_str());
    return 1;
  }
  // Puzzles of different letters: the first, a middle and the last record of the shipped list.
  std::vector<std::string> puzzles;
  {
    const int p = open((dir + "/puzzle.esp").c_str(), O_RDONLY | O_CLOEXEC);
    for (int32_t r : {1, common::kPuzzleRecords / 2, common::kPuzzleRecords})
      puzzles.push_back(ReadRecord(p, r));
    close(p);
  }

  int32_t sink = 0;
  const double pickFast =
      MicrosEach(30,
                 [&] {
                   for (const std::string& letters : puzzles) {
                     platform::File file;
                     static_cast<void>(platform::OpenFile(dictionary, platform::OpenMode::Read,
                                                          platform::Share::Shared, file));
                     int32_t count = 0;
                     static_cast<void>(game::CountPossibleWords(file, dictionary, letters, count));
                     sink += count;
                   }
                 }) /
      static_cast<double>(puzzles.size());
  const double pickSlow = MicrosEach(3,
                                     [&] {
                                       for (const std::string& letters : puzzles)
                                         sink += CountByRecord(fd, letters);
                                     }) /
                          static_cast<double>(puzzles.size());

  // A look-up as a caller's word is checked: the kit's one read of the range against one read per
  // record, for the last word of the C row (the longest walk of a large row).
  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  doorkit::DoorKit kit;
  bench::StartKitOnSocket(kit, sv[0]);
  const game::PuzzleFiles files{dir + "/puzzle.esp", dictionary, {}};
  const std::string word = doorkit::UpperAscii(game::RecordWord(
      ReadRecord(fd, common::kLetterRanges[static_cast<std::size_t>(game::LetterRow('C'))].last)));
  const double lookFast = MicrosEach(200, [&] { sink += game::LookUpWord(kit, files, word) ? 1 : 0; });
  const double lookSlow = MicrosEach(20, [&] { sink += LookUpByRecord(fd, word) ? 1 : 0; });

  std::printf(
      "pick (count of one puzzle): %.0f us with one read a range, %.0f us with one read a record (x%.0f)\n",
      pickFast, pickSlow, pickSlow / pickFast);
  std::printf("look-up of %s: %.0f us with one read a range, %.0f us with one read a record (x%.0f)\n",
              word.c_str(), lookFast, lookSlow, lookSlow / lookFast);
  std::printf("(checksum %d)\n", sink);
  close(fd);
  return 0;
}
