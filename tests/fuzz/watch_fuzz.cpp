// Any bytes from a node, in pieces of any size, as a watcher takes them: the messages come apart
// without a crash or a buffer that grows past one message, the picture's cursor stays on the
// screen, and no text of the node (the listing's line, a notice, the end's reason) keeps a control
// byte that could act on the sysop's terminal. What a watcher may send a node is decoded as the
// node decodes it: a key is one byte or an extended key, and nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/watch_protocol.h"
#include "doorkit/watch_viewer.h"

namespace {

bool HasControl(std::string_view shown) {
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const auto b = static_cast<uint8_t>(shown[k]);
    if (b < 0x20 || b == 0x7F) return true;
    // The second half's controls as UTF-8 (C2 80..9F) reach a terminal as controls as well.
    if (b == 0xC2 && k + 1 < shown.size() && static_cast<uint8_t>(shown[k + 1]) < 0xA0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  doorkit::WatchView view;
  std::string in;
  int64_t now = 0;
  std::size_t i = 0;
  bool broken = false;
  while (i < size && !broken && !view.ended) {
    const std::size_t piece = 1 + data[i] % 64;
    in.append(reinterpret_cast<const char*>(data) + i, std::min(piece, size - i));
    i += piece;
    now += 40;
    // The same messages as the node's info and keys, as the listing and the node read them.
    std::string copy = in;
    doorkit::WatchType type{};
    std::string payload;
    while (doorkit::TakeWatchMessage(copy, type, payload) == doorkit::WatchTake::Message) {
      doorkit::WatchInfo info;
      if (doorkit::DecodeWatchInfo(payload, info) && HasControl(doorkit::ListingLine(info))) __builtin_trap();
      platform::LocalKey key;
      if (doorkit::DecodeWatchKey(payload, key)) {
        if (key.key.empty() || key.key.size() > 2 || (key.key.size() == 2 && key.key[0] != '\0'))
          __builtin_trap();
        platform::LocalKey again;
        if (!doorkit::DecodeWatchKey(doorkit::EncodeWatchKey(key), again) || !(again == key))
          __builtin_trap();
      }
    }
    broken = !doorkit::TakeNodeMessages(view, in, now);
    if (in.size() > 5 + doorkit::kWatchMaxPayload) __builtin_trap();
    const platform::VideoMemory shown = doorkit::ShownPicture(view, now);
    if (shown.cursorRow < 1 || shown.cursorRow > platform::kScreenRows || shown.cursorColumn < 1 ||
        shown.cursorColumn > platform::kScreenColumns) {
      __builtin_trap();
    }
    for (const char c : view.notice) {
      if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) __builtin_trap();
    }
  }
  if (HasControl(doorkit::ShownNodeText(view.endReason))) __builtin_trap();
  return 0;
}
