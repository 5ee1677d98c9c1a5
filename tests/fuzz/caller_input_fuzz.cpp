// Fuzzes what the caller's bytes go through before they are keys: the UTF-8 decoder, the code page
// 437 line's fold of UTF-8 letters, the Enter fold, the position-report scan of the character-set
// probe and the key-sequence assembler; and the UTF-8 line's colours made explicit, on the same
// bytes taken as output. None may hand up more than arrived, and the assembler must never stay inside a
// sequence once the wait for its rest is over.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doorkit/key_sequence.h"
#include "doorkit/platform/caller_charset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  platform::Utf8Decoder decoder;
  platform::EnterFold fold;
  platform::PositionReports reports;
  doorkit::KeyAssembler assembler;
  std::string decoded;
  std::vector<std::string> keys;
  std::size_t keyBytes = 0;
  platform::Cp437Keys cp437Keys;
  std::string cp437;
  platform::ExplicitColours colours;
  std::string coloured;
  platform::MakeColoursExplicit(colours, std::string_view(reinterpret_cast<const char*>(data), size),
                                coloured);
  coloured += colours.sequence;
  // Sequences are rewritten, never made or lost: as many ESC bytes go out as came in.
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  if (std::count(coloured.begin(), coloured.end(), '\x1b') != std::count(in.begin(), in.end(), '\x1b')) {
    __builtin_trap();
  }
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t folded = cp437.size();
    platform::KeepCp437Key(cp437Keys, data[i], cp437);
    if (cp437.size() > folded + 2) __builtin_trap();
    platform::ScanPositionReports(reports, data[i]);
    const std::size_t before = decoded.size();
    platform::DecodeFromCaller(decoder, data[i], decoded);
    if (decoded.size() > before + 1) __builtin_trap();
    for (std::size_t k = before; k < decoded.size(); ++k) {
      const auto b = static_cast<uint8_t>(decoded[k]);
      if (platform::EnterFoldDrops(fold, b)) continue;
      keys.clear();
      doorkit::AssembleKey(assembler, b, keys);
      for (const auto& key : keys) keyBytes += key.size();
    }
  }
  platform::EndCp437Key(cp437Keys, cp437);
  if (cp437.size() > size) __builtin_trap();
  platform::FinishPositionReports(reports);
  if (reports.kept.size() > size) __builtin_trap();
  keys.clear();
  doorkit::AssembleTimeout(assembler, keys);
  if (doorkit::SequenceOpen(assembler)) __builtin_trap();
  for (const auto& key : keys) keyBytes += key.size();
  // An extended key is two bytes for a sequence of at least three: never more than arrived.
  if (keyBytes > decoded.size()) __builtin_trap();
  return 0;
}
