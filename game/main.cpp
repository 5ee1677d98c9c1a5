// espqorv: the Quorvel door. The BBS starts it with the path of its drop file; the sysop with no
// argument (local play) or SETUP (a local test as the sysop). It always ends with status 0.
#include <string>

#include "doorkit/platform/signals.h"
#include "game/session.h"

int main(int argc, char** argv) {
  platform::InstallSessionSignals();
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  auto session = std::make_unique<game::GameSession>();
  return game::RunDoor(*session, tail);
}
