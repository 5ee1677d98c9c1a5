// How output reaches the caller: a 20 KB screen sent through the kit in pieces of 12 bytes (as the
// screen-file display sends it) over a real socket, counting the write system calls the process
// makes (/proc/self/io) and the time it takes.
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "doorkit/kit_setup.h"
#include "doorkit/output.h"
#include "game/kit_config.h"

namespace {

long WriteCalls() {
  std::ifstream in("/proc/self/io");
  std::string key;
  long value = 0;
  while (in >> key >> value) {
    if (key == "syscw:") return value;
  }
  return -1;
}

}  // namespace

int main() {
  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  std::thread reader([fd = sv[1]] {
    char buf[65536];
    while (recv(fd, buf, sizeof buf, 0) > 0) {
    }
  });

  doorkit::DoorKit kit;
  platform::ConnectionChoice choice;
  choice.kind = platform::ConnectionKind::Socket;
  choice.descriptor = sv[0];
  choice.telnet = false;
  std::string error;
  doorkit::AttachPlatform(kit, nullptr, platform::OpenConnection(choice, &error), platform::MakeHeadlessConsole());
  game::SessionInfo info;
  info.userName = "Bench";
  info.comPort = "1";
  info.graphics = "1";
  info.minutesLeft = "60";
  int16_t commMode = 1, irq = 0;
  doorkit::InitDoor(kit, game::GameKitTexts(info, " (DOS)"), game::GameKitOptions(), commMode, 2, irq);
  doorkit::FlushOutput(kit);

  std::string screen;
  for (int row = 0; screen.size() < 20 * 1024; ++row) {
    screen += "\x1b[1;3" + std::to_string(row % 8) + "m" + std::string(70, static_cast<char>('A' + row % 26)) + "\r\n";
  }
  screen.resize(20 * 1024);

  const long before = WriteCalls();
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < screen.size(); i += 12) doorkit::SendText(kit, std::string_view(screen).substr(i, 12));
  doorkit::FlushOutput(kit);
  const auto took = std::chrono::steady_clock::now() - start;
  const long writes = WriteCalls() - before;
  std::printf("20 KB screen: %ld write calls, %.0f bytes per write, %.2f ms in the kit\n", writes,
              writes > 0 ? static_cast<double>(screen.size()) / static_cast<double>(writes) : 0.0,
              std::chrono::duration<double, std::milli>(took).count());
  kit.connection->Close();
  shutdown(sv[1], SHUT_RDWR);
  reader.join();
  return 0;
}
