// The two word files of the game, puzzle.esp and qqorv.esp: fixed 8-byte records numbered from 1,
// no header, each a word in code page 437 padded on the right with blanks.
//
//   record n = bytes (n-1)*8 .. n*8-1     "CASA    "  "ÑANDU   "  "ABRIGADO"
//
// Both are read-only data that ship with the game. They are opened for reading with a shared
// lock, so that several nodes read them at once and a sysop's tool that rewrites one under an
// exclusive lock is waited for; each open lasts one pick attempt or one lookup. A record range is
// fetched with one read, never a record per system call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/wait_unlocked.h"
#include "doorkit/kit_state.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/outcome.h"

namespace game {

inline constexpr int32_t kRecordBytes = 8;

// What went wrong with a word file. The pick and the lookup never guess around a missing or
// truncated file: they stop and say which file and why.
enum class DataProblem {
  Missing,     // no such file in the game directory
  Short,       // fewer records than the game needs
  Unreadable,  // it exists but cannot be opened or read (permissions, a directory, an I/O error)
  NoPuzzle,    // the pick gave up: no puzzle drawn had enough words
};

// The reason is what the sysop needs to know, in English, one status row long.
struct DataFailure : platform::Failure {
  DataProblem kind = DataProblem::Missing;
  std::string file;  // the file's own name ("qqorv.esp"), for the caller's message
};

using DataResult = platform::Status<DataFailure>;

// The name part of a path ("/bbs/qorv/QQORV.ESP" gives "QQORV.ESP").
std::string_view FileNameOf(std::string_view path);

// Opens an existing word file for reading with a shared lock, waiting while another program holds
// it exclusively: step runs between tries, or, when step is empty, the kit's wait that keeps the
// call supervised (game/game_wait.h).
DataResult OpenWordFile(doorkit::DoorKit& kit, std::string_view path, const WaitStep& step,
                        platform::File& file);

// Short unless the open file holds at least `records` whole records.
DataResult CheckRecordCount(platform::File& file, std::string_view path, int32_t records);

// Records first..last (1-based, inclusive) into out with one read; Short when the file ends before
// last, Unreadable on a read error. out then holds (last - first + 1) × 8 bytes.
DataResult ReadRecords(platform::File& file, std::string_view path, int32_t first, int32_t last,
                       std::string& out);

// A record with its trailing blanks removed.
std::string_view RecordWord(std::string_view record);

}  // namespace game
