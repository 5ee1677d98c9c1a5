// The BBS drop-file reader: recognises the format by the file's name and fills SessionInfo.
#pragma once

#include <cstddef>
#include <string_view>

#include "doorkit/platform/line_reader.h"
#include "game/session_info.h"

namespace game {

// A drop file's lines are read in pieces, so that a huge or hostile file costs no more than the
// lines a format asks for. A line ends at CR LF, at LF alone or at CR alone, so that files written
// on either platform read alike. Only the first kDropLineKeep bytes of a line are kept; the rest of
// that line is read and dropped. No more than kDropReadLimit bytes of a file are ever read: past
// that the file counts as ended, so that not even an endless line can hold up the start of a call.
inline constexpr std::size_t kDropLineKeep = 255;
inline constexpr std::size_t kDropReadLimit = 16u << 20;
inline constexpr std::size_t kDropChunk = 8192;

inline platform::LineOptions DropLineOptions(std::size_t chunk = kDropChunk) {
  return {.ends = platform::LineEnds::CrLfLfOrCr,
          .longestLine = kDropLineKeep,
          .readLimit = kDropReadLimit,
          .chunk = chunk};
}

// The format that the path's file name names, in any letter case (the last matching rule
// decides), or Unset. Only the name counts: a DOOR.SYS in a directory called pcboard is a DOOR.SYS.
DropKind RecognizeDropFile(std::string_view path);

// Reads info.dropPath (which FEXIST has found) into info; false when its name matches no format.
bool ReadDropFile(SessionInfo& info);

}  // namespace game
