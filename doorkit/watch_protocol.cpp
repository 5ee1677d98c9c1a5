#include "doorkit/watch_protocol.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace doorkit {

namespace {

constexpr std::size_t kHeader = 5;
constexpr std::size_t kRowBytes = platform::kScreenColumns * 2;

void AppendU16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

uint32_t ReadU16(std::string_view s, std::size_t at) {
  return static_cast<uint8_t>(s[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8);
}

void AppendField(std::string& out, std::string_view field) {
  field = field.substr(0, 0xFFFF);
  AppendU16(out, static_cast<uint32_t>(field.size()));
  out += field;
}

bool TakeField(std::string_view& in, std::string& field) {
  if (in.size() < 2) return false;
  const std::size_t n = ReadU16(in, 0);
  if (in.size() < 2 + n) return false;
  field.assign(in.substr(2, n));
  in.remove_prefix(2 + n);
  return true;
}

bool RowDiffers(const platform::VideoMemory& a, const platform::VideoMemory& b, int row) {
  const auto begin = static_cast<std::ptrdiff_t>((row - 1) * platform::kScreenColumns);
  return !std::equal(a.cells.begin() + begin, a.cells.begin() + begin + platform::kScreenColumns,
                     b.cells.begin() + begin);
}

}  // namespace

void AppendWatchMessage(std::string& out, WatchType type, std::string_view payload) {
  const auto n = static_cast<uint32_t>(payload.size());
  out += static_cast<char>(type);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
  out += payload;
}

WatchTake TakeWatchMessage(std::string& buffer, WatchType& type, std::string& payload) {
  if (buffer.size() < kHeader) return WatchTake::Incomplete;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(buffer[1 + i])) << (8 * i);
  if (n > kWatchMaxPayload) return WatchTake::Broken;
  if (buffer.size() < kHeader + n) return WatchTake::Incomplete;
  type = static_cast<WatchType>(buffer[0]);
  payload.assign(buffer, kHeader, n);
  buffer.erase(0, kHeader + n);
  return WatchTake::Message;
}

std::string EncodeWatchScreen(const platform::VideoMemory& now, const platform::VideoMemory* shown) {
  std::string out;
  const bool cursorMoved =
      shown == nullptr || shown->cursorRow != now.cursorRow || shown->cursorColumn != now.cursorColumn;
  out += static_cast<char>(shown == nullptr ? 1 : 0);
  out += static_cast<char>(now.cursorRow);
  out += static_cast<char>(now.cursorColumn);
  bool any = false;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    if (shown != nullptr && !RowDiffers(now, *shown, row)) continue;
    any = true;
    out += static_cast<char>(row);
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      const platform::Cell& cell = now.At(row, column);
      out += static_cast<char>(cell.ch);
      out += static_cast<char>(cell.attr);
    }
  }
  if (!any && !cursorMoved) return "";
  return out;
}

bool ApplyWatchScreen(platform::VideoMemory& video, std::string_view payload, bool* full) {
  if (payload.size() < 3) return false;
  if (full) *full = payload[0] != 0;
  const int row = static_cast<uint8_t>(payload[1]);
  const int column = static_cast<uint8_t>(payload[2]);
  if (row < 1 || row > platform::kScreenRows || column < 1 || column > platform::kScreenColumns) return false;
  payload.remove_prefix(3);
  while (!payload.empty()) {
    const int r = static_cast<uint8_t>(payload[0]);
    if (r < 1 || r > platform::kScreenRows || payload.size() < 1 + kRowBytes) return false;
    for (int c = 1; c <= platform::kScreenColumns; ++c) {
      platform::Cell& cell = video.At(r, c);
      cell.ch = static_cast<uint8_t>(payload[1 + static_cast<std::size_t>(c - 1) * 2]);
      cell.attr = static_cast<uint8_t>(payload[2 + static_cast<std::size_t>(c - 1) * 2]);
    }
    payload.remove_prefix(1 + kRowBytes);
  }
  video.cursorRow = row;
  video.cursorColumn = column;
  return true;
}

std::string EncodeWatchKey(const platform::LocalKey& key) {
  std::string out(1, key.alt ? '\1' : '\0');
  out += key.key;
  return out;
}

bool DecodeWatchKey(std::string_view payload, platform::LocalKey& key) {
  // One byte, or NUL and a scan code: nothing else is a key of the local keyboard.
  if (payload.size() != 2 && payload.size() != 3) return false;
  if (payload.size() == 3 && payload[1] != '\0') return false;
  key.alt = payload[0] != 0;
  key.key.assign(payload.substr(1));
  return true;
}

std::string EncodeWatchInfo(const WatchInfo& info) {
  std::string out;
  AppendField(out, info.node);
  AppendField(out, info.caller);
  AppendField(out, info.screen);
  AppendField(out, std::to_string(info.minutesLeft));
  AppendField(out, std::to_string(info.watchers));
  return out;
}

bool DecodeWatchInfo(std::string_view payload, WatchInfo& info) {
  std::string minutes, watchers;
  if (!TakeField(payload, info.node) || !TakeField(payload, info.caller) ||
      !TakeField(payload, info.screen) || !TakeField(payload, minutes) || !TakeField(payload, watchers)) {
    return false;
  }
  info.minutesLeft = std::atoi(minutes.c_str());
  info.watchers = std::atoi(watchers.c_str());
  return true;
}

}  // namespace doorkit
