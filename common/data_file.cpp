#include "common/data_file.h"

#include <algorithm>

namespace datafile {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Appends the next chunk of the file, dropping what was already given out. False at the end.
bool Fill(LineReader& r) {
  if (r.end) return false;
  r.buffer.erase(0, r.pos);
  r.pos = 0;
  std::string chunk;
  if (!r.file->Read(kChunk, chunk)) {
    r.failed = true;
    r.end = true;
    return false;
  }
  if (chunk.empty()) {
    r.end = true;
    return false;
  }
  r.buffer += chunk;
  return true;
}

}  // namespace

bool NextPiece(LineReader& r, std::size_t maxBytes, LinePiece& piece) {
  maxBytes = std::max<std::size_t>(maxBytes, 1);
  for (;;) {
    const std::size_t avail = r.buffer.size() - r.pos;
    const std::size_t scan = std::min(avail, maxBytes);
    const std::string_view window(r.buffer.data() + r.pos, scan);
    const std::size_t at = window.find_first_of("\r\n");
    if (at != std::string_view::npos) {
      const std::size_t idx = r.pos + at;
      // A CR at the end of what is read may be the first half of CR LF.
      if (r.buffer[idx] == '\r' && idx + 1 == r.buffer.size() && !r.end) {
        Fill(r);  // moves the buffer even when nothing more comes: look again
        continue;
      }
      const std::size_t endLength =
          (r.buffer[idx] == '\r' && idx + 1 < r.buffer.size() && r.buffer[idx + 1] == '\n') ? 2 : 1;
      piece.bytes = std::string_view(r.buffer.data() + r.pos, at);
      piece.ending = std::string_view(r.buffer.data() + idx, endLength);
      piece.complete = true;
      r.pos = idx + endLength;
      r.midLine = false;
      return true;
    }
    if (avail >= maxBytes) {
      piece.bytes = window;
      piece.ending = {};
      piece.complete = false;
      r.pos += maxBytes;
      r.midLine = true;
      return true;
    }
    if (Fill(r)) continue;
    if (avail == 0 && !r.midLine) return false;
    piece.bytes = std::string_view(r.buffer.data() + r.pos, avail);
    piece.ending = {};
    piece.complete = true;
    r.pos += avail;
    r.midLine = false;
    return true;
  }
}

bool NextLine(LineReader& r, std::size_t maxBytes, std::string& line, bool* cut) {
  if (cut != nullptr) *cut = false;
  LinePiece piece;
  if (!NextPiece(r, maxBytes, piece)) return false;
  line.assign(piece.bytes);
  while (!piece.complete) {
    if (!NextPiece(r, maxBytes, piece)) break;
    if (cut != nullptr && !piece.bytes.empty()) *cut = true;
  }
  return true;
}

}  // namespace datafile
