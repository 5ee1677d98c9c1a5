// A screen or text file read in large blocks and handed out in the small pieces the display
// sends: the file costs one system call per block, not one per 12-byte piece or per line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "doorkit/platform/files.h"

namespace doorkit {

struct ScreenFileReader {
  platform::File file;
  std::string block;
  std::size_t pos = 0;     // the next byte of block to hand out
  bool exhausted = false;  // nothing more comes from the file (its end, or a read error)
  bool textMode = false;   // a Ctrl-Z (byte 26) ends the file, as a DOS text file is read
};

inline constexpr std::size_t kScreenFileBlock = 16 * 1024;

// Takes over an open file. In text mode the file ends at its first byte 26.
void ReaderStart(ScreenFileReader& reader, platform::File file, bool textMode);
// True when no byte is left to hand out. Reads the next block when the current one is used up.
bool ReaderAtEnd(ScreenFileReader& reader);
// The next n bytes (fewer only at the end of the file), whatever they are.
std::string ReaderPiece(ScreenFileReader& reader, std::size_t n);
// The next line without its line end: a line ends with CR LF or with LF alone; the last line of a
// file may have no line end at all. A CR not followed by LF belongs to the line.
std::string ReaderLine(ScreenFileReader& reader);
void ReaderClose(ScreenFileReader& reader);

}  // namespace doorkit
