// Reading a data file line by line in bounded pieces: a damaged file with a line of megabytes is
// read through without ever holding more than one piece and one buffer of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "doorkit/platform/files.h"

namespace datafile {

struct LineReader {
  platform::File* file = nullptr;
  std::string buffer;
  std::size_t pos = 0;
  bool end = false;      // nothing more to read from the file
  bool failed = false;   // a read error ended the file early
  bool midLine = false;  // the last piece given did not end its line
};

inline LineReader ReaderOf(platform::File& file) { return LineReader{&file}; }

struct LinePiece {
  std::string_view bytes;   // without the line end; valid until the next call
  std::string_view ending;  // "\r\n", "\n", "\r", or "" (the last line, or a piece mid-line)
  bool complete = false;    // this piece ends its line
};

// The next piece of the current line, at most maxBytes (≥ 1) long. False at the end of the file
// (or on a read error: reader.failed). A line ends at CR LF, LF or CR alone.
bool NextPiece(LineReader& reader, std::size_t maxBytes, LinePiece& piece);

// The next whole line without its ending, cut to maxBytes; the rest of a longer line is read and
// dropped piece by piece, and *cut (when given) says so. False at the end of the file.
bool NextLine(LineReader& reader, std::size_t maxBytes, std::string& line, bool* cut = nullptr);

}  // namespace datafile
