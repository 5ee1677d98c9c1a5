#include "game/drop_lines.h"

#include <algorithm>

namespace game {

namespace {

// Makes sure a byte is waiting in the chunk; false at the end of what may be read.
bool Fill(DropLineReader& r) {
  if (r.pos < r.chunk.size()) return true;
  if (r.atEnd || r.file == nullptr) return false;
  const std::size_t room = kDropReadLimit - r.bytesRead;
  if (room == 0 || !r.file->Read(std::min(r.chunkSize, room), r.chunk) || r.chunk.empty()) {
    r.chunk.clear();
    r.pos = 0;
    r.atEnd = true;
    return false;
  }
  r.pos = 0;
  r.bytesRead += r.chunk.size();
  return true;
}

}  // namespace

DropLineReader DropLineStart(platform::File& file, std::size_t chunkSize) {
  DropLineReader r;
  r.file = &file;
  r.chunkSize = std::max<std::size_t>(chunkSize, 1);
  return r;
}

bool DropLineNext(DropLineReader& r, std::string& line) {
  line.clear();
  if (r.skipLf) {
    r.skipLf = false;
    if (Fill(r) && r.chunk[r.pos] == '\n') ++r.pos;
  }
  if (!Fill(r)) return false;
  while (Fill(r)) {
    const std::size_t from = r.pos;
    const std::size_t end = r.chunk.find_first_of("\r\n", from);
    const std::size_t stop = end == std::string::npos ? r.chunk.size() : end;
    if (line.size() < kDropLineKeep) {
      line.append(r.chunk, from, std::min(stop - from, kDropLineKeep - line.size()));
    }
    r.pos = stop;
    if (end != std::string::npos) {
      r.skipLf = r.chunk[end] == '\r';
      ++r.pos;
      return true;
    }
  }
  return true;
}

std::vector<std::string> DropLinesRead(DropLineReader& r, std::size_t count) {
  std::vector<std::string> lines;
  std::string line;
  while (lines.size() < count && DropLineNext(r, line)) lines.push_back(line);
  return lines;
}

}  // namespace game
