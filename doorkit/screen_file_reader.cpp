#include "doorkit/screen_file_reader.h"

#include <algorithm>
#include <utility>

namespace doorkit {

namespace {

constexpr char kCtrlZ = '\x1a';

// Makes at least one byte available unless the file has none left.
bool Refill(ScreenFileReader& reader) {
  if (reader.pos < reader.block.size()) return true;
  reader.block.clear();
  reader.pos = 0;
  if (reader.exhausted) return false;
  // A read error ends the display as the end of the file would: what was shown stays shown.
  if (!reader.file.IsOpen() || !reader.file.Read(kScreenFileBlock, reader.block) || reader.block.empty()) {
    reader.block.clear();
    reader.exhausted = true;
    return false;
  }
  if (reader.block.size() < kScreenFileBlock) reader.exhausted = true;
  if (reader.textMode) {
    const std::size_t eof = reader.block.find(kCtrlZ);
    if (eof != std::string::npos) {
      reader.block.resize(eof);
      reader.exhausted = true;
      return !reader.block.empty();
    }
  }
  return true;
}

}  // namespace

void ReaderStart(ScreenFileReader& reader, platform::File file, bool textMode) {
  reader.file = std::move(file);
  reader.block.clear();
  reader.pos = 0;
  reader.exhausted = false;
  reader.textMode = textMode;
}

bool ReaderAtEnd(ScreenFileReader& reader) { return !Refill(reader); }

std::string ReaderPiece(ScreenFileReader& reader, std::size_t n) {
  std::string piece;
  while (piece.size() < n && Refill(reader)) {
    const std::size_t take = std::min(n - piece.size(), reader.block.size() - reader.pos);
    piece.append(reader.block, reader.pos, take);
    reader.pos += take;
  }
  return piece;
}

std::string ReaderLine(ScreenFileReader& reader) {
  std::string line;
  while (Refill(reader)) {
    const std::size_t lf = reader.block.find('\n', reader.pos);
    if (lf == std::string::npos) {
      line.append(reader.block, reader.pos, std::string::npos);
      reader.pos = reader.block.size();
      continue;
    }
    line.append(reader.block, reader.pos, lf - reader.pos);
    reader.pos = lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  return line;
}

void ReaderClose(ScreenFileReader& reader) {
  reader.file.Close();
  reader.block.clear();
  reader.pos = 0;
  reader.exhausted = true;
}

}  // namespace doorkit
