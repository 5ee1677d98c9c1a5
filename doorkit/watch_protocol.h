// What a node and its watchers say to each other over the node's watch socket. Every message is
// a type byte, a 32-bit little-endian payload length and the payload. The node sends only what it
// keeps of its local screen (cells, attributes, cursor) and short texts of its own; the caller's
// bytes are never on this line. The watcher sends keys as decoded keys of the local keyboard,
// never as terminal bytes.
//
//   watcher -> node  'H' hello: one byte, 'L' (list: info, then the node closes) or 'A' (attach)
//                    'k' key: one byte (1 = Alt held) and the key (one byte, or NUL + scan code)
//   node -> watcher  'I' info: node name, caller's name, screen, minutes left, watchers
//                    'S' screen: full flag, cursor row and column, then rows (number + 80 cells)
//                    'K' keyboard: 1 when this watcher holds the keyboard, else 0
//                    'N' notice: a line of text (code page 437) for the watcher's status row
//                    'E' end: the node is ending; a reason text
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/platform/console.h"
#include "doorkit/platform/video.h"

namespace doorkit {

enum class WatchType : char {
  Hello = 'H',
  Key = 'k',
  Info = 'I',
  Screen = 'S',
  Keyboard = 'K',
  Notice = 'N',
  End = 'E',
};

inline constexpr char kHelloList = 'L';
inline constexpr char kHelloAttach = 'A';
// No message is larger than a full screen and a little more; a peer that announces more is broken.
inline constexpr std::size_t kWatchMaxPayload = 16 * 1024;

void AppendWatchMessage(std::string& out, WatchType type, std::string_view payload);

enum class WatchTake { Incomplete, Message, Broken };

// Takes the first whole message off the front of buffer.
WatchTake TakeWatchMessage(std::string& buffer, WatchType& type, std::string& payload);

// A screen message: every row of now when shown is null, else only the rows that differ from
// shown; empty when nothing differs (cursor included).
std::string EncodeWatchScreen(const platform::VideoMemory& now, const platform::VideoMemory* shown);
// Applies a screen message; false when it is malformed (video is then left partly updated).
bool ApplyWatchScreen(platform::VideoMemory& video, std::string_view payload, bool* full = nullptr);

std::string EncodeWatchKey(const platform::LocalKey& key);
bool DecodeWatchKey(std::string_view payload, platform::LocalKey& key);

struct WatchInfo {
  std::string node;     // the node's name in the run directory ("1", "pid4242")
  std::string caller;   // code page 437
  std::string screen;   // where the caller is
  int minutesLeft = 0;  // as the status row shows them
  int watchers = 0;     // attached now
};

std::string EncodeWatchInfo(const WatchInfo& info);
bool DecodeWatchInfo(std::string_view payload, WatchInfo& info);

}  // namespace doorkit
