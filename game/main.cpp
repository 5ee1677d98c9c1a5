// espqorv: the Quorvel door. The BBS starts it with the path of its drop file; the sysop with no
// argument (local play) or SETUP (a local test as the sysop). It ends with status 0, but for a
// start that cannot read its drop file while the caller waits on a known line (status 1).
// "espqorv WATCH [NODE]" is the sysop's view of the running nodes instead: the list of them, or
// the local screen and keyboard of one.
#include <string>
#include <string_view>

#include "doorkit/kit_setup.h"
#include "doorkit/kit_text.h"
#include "doorkit/platform/signals.h"
#include "doorkit/watch_node.h"
#include "doorkit/watch_viewer.h"
#include "game/session.h"

namespace {

int RunWatch(int argc, char** argv) {
  const std::string runDir = doorkit::WatchRunDirectory(doorkit::ProgramDir());
  if (argc < 3) return doorkit::ListWatchedNodes(runDir);
  return doorkit::AttachToNode(runDir, argv[2]);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InstallSessionSignals();
  if (argc >= 2 && doorkit::UpperAscii(argv[1]) == "WATCH") return RunWatch(argc, argv);
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  auto session = std::make_unique<game::GameSession>();
  return game::RunDoor(*session, tail);
}
