// Fuzzes the sysop console's key decoder: any bytes from the terminal, with time passing between
// pieces, give well-formed keys and leave the decoder bounded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doorkit/platform/console_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  platform::KeyDecoder decoder;
  std::vector<platform::LocalKey> keys;
  int64_t now = 0;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t piece = 1 + data[i] % 9;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + i, std::min(piece, size - i));
    platform::KeyDecoderFeed(decoder, bytes, now, keys);
    now += data[i] % 80;
    platform::KeyDecoderExpire(decoder, now, keys);
    i += bytes.size();
  }
  platform::KeyDecoderExpire(decoder, now + 1000, keys);
  for (const auto& key : keys) {
    if (key.key.empty() || key.key.size() > 2) __builtin_trap();
    if (key.key.size() == 2 && key.key[0] != '\0') __builtin_trap();
  }
  return 0;
}
