#include "doorkit/kit_state.h"

#include <random>

#include "doorkit/input.h"
#include "doorkit/watch_node.h"

namespace doorkit {

DoorKit::DoorKit() {
  // Nodes that found a file busy at the same moment must not all try again at the same moment.
  retryRandom = std::random_device{}();
  ansi.video = &video;
  platform::VideoClear(video, 7);
  ResetLocalScreen(ansi, 25);
  WatchKitSources(*this);
}

DoorKit::~DoorKit() = default;

void AttachPlatform(DoorKit& kit, std::unique_ptr<platform::BiosClock> bios,
                    std::unique_ptr<platform::Connection> connection,
                    std::unique_ptr<platform::Console> console) {
  kit.ownedBios = bios ? std::move(bios) : platform::MakeSystemClock();
  kit.bios = kit.ownedBios.get();
  kit.connection = std::move(connection);
  kit.console = console ? std::move(console) : platform::MakeHeadlessConsole();
}

}  // namespace doorkit
