// Fuzzes the telnet filter: any bytes from a caller, in pieces of any size, must leave it in step,
// never hand up more bytes than arrived and never answer without bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorkit/platform/telnet_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  platform::TelnetFilter filter;
  std::string replies;
  platform::TelnetStart(filter, replies);
  std::size_t i = 0;
  while (i < size) {
    const std::size_t piece = 1 + data[i] % 7;
    const std::string_view wire(reinterpret_cast<const char*>(data) + i, std::min(piece, size - i));
    std::string got;
    replies.clear();
    platform::TelnetReceive(filter, wire, got, replies);
    if (got.size() > wire.size()) __builtin_trap();
    if (replies.size() > 3 * wire.size() + 64) __builtin_trap();
    i += wire.size();
  }
  return 0;
}
