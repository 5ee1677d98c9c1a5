// The text lines of a drop file, read in pieces: a huge or hostile file costs no more than the
// lines a format asks for.
//
// A line ends at CR LF, at LF alone or at CR alone, so that files written on either platform read
// alike. Only the first kDropLineKeep bytes of a line are kept; the rest of that line is read and
// dropped. No more than kDropReadLimit bytes of a file are ever read: past that the file counts as
// ended, so that not even an endless line can hold up the start of a call.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "doorkit/platform/files.h"

namespace game {

inline constexpr std::size_t kDropLineKeep = 255;
inline constexpr std::size_t kDropReadLimit = 16u << 20;
inline constexpr std::size_t kDropChunk = 8192;

struct DropLineReader {
  platform::File* file = nullptr;
  std::size_t chunkSize = kDropChunk;
  std::string chunk;          // the piece being taken apart
  std::size_t pos = 0;        // next byte of chunk
  std::size_t bytesRead = 0;  // from the file so far
  bool atEnd = false;         // end of file, a read error or the read limit
  bool skipLf = false;        // the last line ended with CR: an LF right after belongs to it
};

DropLineReader DropLineStart(platform::File& file, std::size_t chunkSize = kDropChunk);

// The next line without its end into line; false (and line empty) when the file has no more.
// A last line without an end still counts; an end at the very end of the file starts no new line.
bool DropLineNext(DropLineReader& reader, std::string& line);

// Up to count lines: fewer when the file ends first. No piece of the file is read after the one
// that completes the last of them.
std::vector<std::string> DropLinesRead(DropLineReader& reader, std::size_t count);

}  // namespace game
