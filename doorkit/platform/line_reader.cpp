#include "doorkit/platform/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr char kCtrlZ = '\x1a';
// What is skipped is never kept, so it is read in large blocks straight into the buffer.
constexpr std::size_t kSkipChunk = 1024 * 1024;

std::size_t Offset(const void* at, std::string_view in) {
  return at == nullptr ? std::string_view::npos
                       : static_cast<std::size_t>(static_cast<const char*>(at) - in.data());
}

// The rest of a chunk read past a Ctrl-Z that ends the file is dropped, and the file has ended.
// The chunk is what buffer holds from `from` on.
void CutAtCtrlZ(LineReader& r, std::string& buffer, std::size_t from = 0) {
  if (!r.options.ctrlZEnds) return;
  const std::size_t eof = buffer.find(kCtrlZ, from);
  if (eof != std::string::npos) {
    buffer.resize(eof);
    r.end = true;
  }
}

// Appends the next chunk of the file, dropping what was already given out. False at the end.
bool Fill(LineReader& r) {
  if (r.end) return false;
  r.buffer.erase(0, r.pos);
  r.pos = 0;
  const std::size_t room = r.options.readLimit - r.bytesRead;
  if (room == 0 || r.file == nullptr) {
    r.end = true;
    return false;
  }
  // Read straight onto the end of what is kept: no chunk is copied a second time.
  const std::size_t kept = r.buffer.size();
  if (!r.file->ReadAppend(std::min(r.options.chunk, room), r.buffer)) {
    r.failed = true;
    r.end = true;
    return false;
  }
  if (r.buffer.size() == kept) {
    r.end = true;
    return false;
  }
  r.bytesRead += r.buffer.size() - kept;
  CutAtCtrlZ(r, r.buffer, kept);
  return r.buffer.size() > kept;
}

// The first CR or LF among the first bytes of window, or npos when none is there. A data file's
// lines are short: this finds their end sooner than two calls of memchr would.
constexpr std::size_t kShortScan = 128;
std::size_t ShortFindCrOrLf(std::string_view window) {
  const char* const end = window.data() + std::min(window.size(), kShortScan);
  const char* const at = FindFirstOf(window.data(), end, '\r', '\n', '\n');
  return at == end ? std::string_view::npos : static_cast<std::size_t>(at - window.data());
}

// Where the line end that comes first in window is, or npos: past the first bytes memchr runs,
// many times faster than a byte loop over a long line.
std::size_t FindEnd(const LineReader& r, std::string_view window) {
  if (r.options.ends == LineEnds::CrLfOrLf)
    return Offset(std::memchr(window.data(), '\n', window.size()), window);
  const std::size_t near = ShortFindCrOrLf(window);
  if (near != std::string_view::npos || window.size() <= kShortScan) return near;
  const std::size_t cr = Offset(std::memchr(window.data(), '\r', window.size()), window);
  const std::size_t lf = Offset(std::memchr(window.data(), '\n', std::min(cr, window.size())), window);
  return std::min(cr, lf);
}

}  // namespace

LineReader LineReaderOf(File& file, const LineOptions& options) {
  LineReader r;
  r.file = &file;
  r.options = options;
  r.options.longestLine = std::max<std::size_t>(r.options.longestLine, 1);
  r.options.chunk = std::max<std::size_t>(r.options.chunk, 1);
  return r;
}

namespace {

// Gives out the bytes from r.pos to end as a whole line, with the endLength bytes of its line end
// after them.
bool GiveWholeLine(LineReader& r, LinePiece& piece, std::size_t end, std::size_t endLength) {
  piece.bytes = std::string_view(r.buffer.data() + r.pos, end - r.pos);
  piece.ending = std::string_view(r.buffer.data() + end, endLength);
  piece.complete = true;
  r.pos = end + endLength;
  r.midLine = false;
  return true;
}

}  // namespace

bool NextPiece(LineReader& r, LinePiece& piece) {
  const std::size_t maxBytes = r.options.longestLine;
  const std::size_t lookAhead = maxBytes > SIZE_MAX - 2 ? SIZE_MAX : maxBytes + 2;
  // A short whole line with its end already read, the case of nearly every line, straight away;
  // anything else (a CR that may be half of CR LF, a long line, the buffer's end) the full way.
  if (r.options.ends == LineEnds::CrLfLfOrCr) {
    const std::size_t avail = r.buffer.size() - r.pos;
    const std::size_t at =
        ShortFindCrOrLf(std::string_view(r.buffer.data() + r.pos, std::min(avail, lookAhead)));
    if (at != std::string_view::npos && at <= maxBytes) {
      const std::size_t idx = r.pos + at;
      const bool lf = r.buffer[idx] == '\n';
      if (lf || idx + 1 < r.buffer.size()) {
        return GiveWholeLine(r, piece, idx, !lf && r.buffer[idx + 1] == '\n' ? 2 : 1);
      }
    }
  }
  auto partial = [&] {
    piece.bytes = std::string_view(r.buffer.data() + r.pos, maxBytes);
    piece.ending = {};
    piece.complete = false;
    r.pos += maxBytes;
    r.midLine = true;
    return true;
  };
  for (;;) {
    const std::size_t avail = r.buffer.size() - r.pos;
    // Two bytes past the limit are looked at too, so that a line of exactly maxBytes is one whole
    // piece whatever its line end: every reader of a file agrees on which lines fit.
    const std::size_t scan = std::min(avail, lookAhead);
    const std::string_view window(r.buffer.data() + r.pos, scan);
    const std::size_t at = FindEnd(r, window);
    if (at != std::string_view::npos) {
      const std::size_t idx = r.pos + at;
      std::size_t start = idx;
      std::size_t endLength = 1;
      if (r.options.ends == LineEnds::CrLfLfOrCr) {
        // A CR at the end of what is read may be the first half of CR LF.
        if (r.buffer[idx] == '\r' && idx + 1 == r.buffer.size() && !r.end) {
          Fill(r);  // moves the buffer even when nothing more comes: look again
          continue;
        }
        if (r.buffer[idx] == '\r' && idx + 1 < r.buffer.size() && r.buffer[idx + 1] == '\n') endLength = 2;
      } else if (at > 0 && r.buffer[idx - 1] == '\r') {
        start = idx - 1;
        endLength = 2;
      }
      if (start - r.pos > maxBytes) return partial();
      return GiveWholeLine(r, piece, start, endLength);
    }
    if (avail >= lookAhead) return partial();
    if (Fill(r)) continue;
    if (avail == 0 && !r.midLine) return false;
    if (avail > maxBytes) return partial();
    return GiveWholeLine(r, piece, r.pos + avail, 0);  // the last line, without an end
  }
}

const char* FindFirstOf(const char* p, const char* end, char a, char b, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  auto flags = [](uint64_t v, char byte) {
    const uint64_t x = v ^ (kOnes * static_cast<unsigned char>(byte));
    return (x - kOnes) & ~x & kHigh;
  };
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      uint64_t v = 0;
      std::memcpy(&v, p, 8);
      // The lowest flag of each byte's test is its first match exactly (a false flag only ever
      // follows a true one), so the lowest of all three is the first of any.
      const uint64_t hit = flags(v, a) | flags(v, b) | flags(v, c);
      if (hit != 0) return p + std::countr_zero(hit) / 8;
    }
  }
  while (p != end && *p != a && *p != b && *p != c) ++p;
  return p;
}

std::string_view HeldBytes(const LineReader& r) {
  if (r.midLine) return {};
  return std::string_view(r.buffer.data() + r.pos, r.buffer.size() - r.pos);
}

void TakeHeld(LineReader& r, std::size_t n) { r.pos += std::min(n, r.buffer.size() - r.pos); }

bool SkipToLineEnd(LineReader& r) {
  bool skipped = false;
  for (;;) {
    const std::string_view rest(r.buffer.data() + r.pos, r.buffer.size() - r.pos);
    const std::size_t at = FindEnd(r, rest);
    if (at != std::string_view::npos) {
      r.pos += at;
      return skipped || at > 0;
    }
    skipped = skipped || !rest.empty();
    r.pos = r.buffer.size();
    const std::size_t room = r.options.readLimit - r.bytesRead;
    if (r.end || room == 0 || r.file == nullptr) {
      r.end = true;
      return skipped;
    }
    // Nothing of the buffer is needed any more: the next block replaces it.
    r.pos = 0;
    if (!r.file->Read(std::min(kSkipChunk, room), r.buffer)) {
      r.buffer.clear();
      r.failed = true;
      r.end = true;
      return skipped;
    }
    if (r.buffer.empty()) r.end = true;
    r.bytesRead += r.buffer.size();
    CutAtCtrlZ(r, r.buffer);
  }
}

bool NextLine(LineReader& r, std::string& line, bool* cut) {
  line.clear();
  if (cut != nullptr) *cut = false;
  LinePiece piece;
  if (!NextPiece(r, piece)) return false;
  line.assign(piece.bytes);
  if (piece.complete) return true;
  const bool skipped = SkipToLineEnd(r);
  if (cut != nullptr) *cut = skipped;
  // What is left of the line is its end (or the file's), given as one last empty piece.
  NextPiece(r, piece);
  return true;
}

std::vector<std::string> NextLines(LineReader& r, std::size_t count) {
  std::vector<std::string> lines;
  std::string line;
  while (lines.size() < count && NextLine(r, line)) lines.push_back(line);
  return lines;
}

bool AtEnd(LineReader& r) {
  while (r.pos >= r.buffer.size()) {
    if (!Fill(r)) return r.pos >= r.buffer.size();
  }
  return false;
}

std::string NextBytes(LineReader& r, std::size_t n) {
  std::string bytes;
  while (bytes.size() < n && !AtEnd(r)) {
    const std::size_t take = std::min(n - bytes.size(), r.buffer.size() - r.pos);
    bytes.append(r.buffer, r.pos, take);
    r.pos += take;
  }
  return bytes;
}

void CloseReader(LineReader& r) {
  if (r.file != nullptr) r.file->Close();
  r.buffer.clear();
  r.pos = 0;
  r.end = true;
}

}  // namespace platform
