// A whole session fed with any caller bytes on a driven clock: the door starts from a DOOR.SYS,
// reaches its menu and does whatever the bytes choose (games with words typed, the instructions,
// the top ten, turns of other days, the way out) until they run out and the carrier goes; it always
// ends through its normal ending and leaves a score file that reads back whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/score_file.h"
#include "fuzz_dir.h"
#include "fuzz_kit.h"
#include "game/session.h"

namespace {

const std::string& GameDir() {
  static const std::string dir = [] {
    std::string d = fuzzdir::Make("session");
    for (const char* name : {"espqorv.cfg", "qqorv.esp", "puzzle.esp", "qqorvesp.ins"}) {
      fuzzdir::Write(d + name, fuzzdir::Read(std::string(QV_DATA_DIR) + "/" + name));
    }
    fuzzdir::Write(d + "DOOR.SYS",
                   "COM1:\r\n38400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nEva Sanz\r\nLugo\r\n555\r\n555\r\n"
                   "pw\r\n100\r\n12\r\n12-09-2026\r\n3600\r\n45\r\nGR\r\n");
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string& dir = GameDir();
  // Every run starts from the same month and an empty score file's worth of history.
  fuzzdir::Write(dir + "qqorv.lst", "\"12-01-2026\"\r\n");
  fuzzdir::Write(dir + "qqorv.sco",
                 "\"Last Month\",0,0,0,\"Nadie a\xA3n\"\r\n\"All Time\",0,0,0,\"Nadie a\xA3n\"\r\n");

  auto session = std::make_unique<game::GameSession>();
  session->files = common::MakeGameFiles(dir);
  doorkit::AttachPlatform(
      session->kit, std::make_unique<platform::DrivenClock>(fuzzkit::kStart),
      std::make_unique<fuzzkit::InputConnection>(std::string_view(reinterpret_cast<const char*>(data), size)),
      platform::MakeHeadlessConsole());
  if (game::RunDoor(*session, dir + "DOOR.SYS") != 0) __builtin_trap();
  if (!session->kit.ending) __builtin_trap();  // it left through its normal ending

  int lines = 0;
  const WaitStep step = [] { __builtin_trap(); };
  (void)common::ScanScoreFile(session->files.scoreFile, platform::Share::Shared, step,
                              [&](const common::ScoreLine& line) {
                                ++lines;
                                if (!line.record) __builtin_trap();
                                return true;
                              });
  if (lines < 2 || lines > 3) __builtin_trap();
  return 0;
}
