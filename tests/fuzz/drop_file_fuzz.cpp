// Fuzzes the drop-file reader: any bytes, read as each of the nine formats, fill SessionInfo
// without a crash, a hang or a field longer than a drop-file line is kept.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_dir.h"
#include "game/drop_file.h"

namespace {

const char* const kNames[] = {"DORINFO1.DEF", "DOOR.SYS",    "INFO.BBS",  "CALLINFO.BBS", "SFDOORS.DAT",
                              "CHAIN.TXT",    "PCBOARD.SYS", "DOBBS.BAT", "DOOR32.SYS"};

std::string Directory() {
  static const std::string dir = fuzzdir::Make("drop");
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string path = Directory() + kNames[data[0] % 9];
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  game::SessionInfo info;
  info.dropPath = path;
  for (auto& c : info.dropPath) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  (void)game::ReadDropFile(info);
  for (const std::string* field :
       {&info.userName, &info.location, &info.baudText, &info.comPort, &info.graphics, &info.minutesLeft}) {
    if (field->size() > 512) __builtin_trap();
  }
  return 0;
}
