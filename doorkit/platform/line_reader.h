// Reading a text file line by line in bounded pieces, the one reader of the data files, the drop
// files and the screen files. A file is read in chunks: a damaged or hostile file with a line of
// megabytes, or with no end at all, costs no more than one chunk and the part of a line that is
// kept. What ends a line, whether a Ctrl-Z ends the file, how much of a line is kept and how much
// of the file is ever read are the reader's options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/platform/files.h"

namespace platform {

enum class LineEnds {
  CrLfLfOrCr,  // CR LF, LF alone or CR alone: files written on any platform read alike
  CrLfOrLf,    // CR LF or LF alone; a CR not followed by LF belongs to the line
};

struct LineOptions {
  LineEnds ends = LineEnds::CrLfLfOrCr;
  bool ctrlZEnds = false;              // a byte 26 ends the file, as a DOS text file is read
  std::size_t longestLine = SIZE_MAX;  // bytes of a line given at once (≥ 1); see NextPiece
  std::size_t readLimit = SIZE_MAX;    // bytes of the file ever read: past them the file has ended
  std::size_t chunk = 64 * 1024;       // bytes asked of the file at a time (≥ 1)
};

struct LineReader {
  File* file = nullptr;
  LineOptions options;
  std::string buffer;
  std::size_t pos = 0;        // the next byte of buffer to give out
  std::size_t bytesRead = 0;  // from the file so far
  bool end = false;           // nothing more comes from the file: its end, a read error or the limit
  bool failed = false;        // a read error ended the file early
  bool midLine = false;       // the last piece given did not end its line
};

// A reader of file, which must outlive it.
LineReader LineReaderOf(File& file, const LineOptions& options = {});

struct LinePiece {
  std::string_view bytes;   // without the line end; valid until the next call
  std::string_view ending;  // "\r\n", "\n", "\r", or "" (the last line, or a piece mid-line);
                            // in memory right after bytes, so the two can be taken as one
  bool complete = false;    // this piece ends its line
};

// The next piece of the current line, at most options.longestLine bytes; a line of at most that
// many bytes is always one whole piece. False at the end of the file (reader.failed tells a read
// error).
bool NextPiece(LineReader& reader, LinePiece& piece);

// The first of the bytes a, b and c in [p, end), or end: looked at eight at a time, sooner than
// calls of memchr for the short lines and fields of a data file.
const char* FindFirstOf(const char* p, const char* end, char a, char b, char c);

// The bytes already read from the file and not given out yet, from the start of the next line
// (no piece of a line may be half given). A caller that can tell whole lines apart itself takes
// a run of them here, without a call a line, and leaves the rest (a line that runs past these
// bytes, one it does not know) to NextPiece. Valid until the next call on the reader.
std::string_view HeldBytes(const LineReader& reader);
// Gives out the first n held bytes as whole lines: they must end right after a line's whole end
// (a CR ending them may not be half of a CR LF that follows).
void TakeHeld(LineReader& reader, std::size_t n);

// The next whole line without its ending, cut to options.longestLine bytes; the rest of a longer
// line is skipped to its end without being kept (SkipToLineEnd), and *cut (when given) says so.
// False (and line empty) at the end of the file. A last line without an end still counts; an end at
// the very end of the file starts no new line.
bool NextLine(LineReader& reader, std::string& line, bool* cut = nullptr);

// Skips the rest of the current line up to (not over) its line end, reading ahead in large blocks
// that are not kept; true when any byte was skipped. The next NextPiece gives the line end as an
// empty whole piece.
bool SkipToLineEnd(LineReader& reader);

// Up to count lines: fewer when the file ends first. No chunk of the file is read after the one
// that completes the last of them.
std::vector<std::string> NextLines(LineReader& reader, std::size_t count);

// True when no byte is left to give out.
bool AtEnd(LineReader& reader);
// The next n bytes (fewer only at the end of the file), line ends and all.
std::string NextBytes(LineReader& reader, std::size_t n);
// Closes the file (its lock goes with it); the reader has ended.
void CloseReader(LineReader& reader);

}  // namespace platform
