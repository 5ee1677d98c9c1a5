// How output reaches the caller: a 20 KB screen sent through the kit in pieces of 12 bytes (as the
// screen-file display sends it) over a real socket, counting the writes and the time it takes. The
// socket keeps record boundaries (SOCK_SEQPACKET), so the reader sees each write as one record.
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/bench_kit.h"
#include "doorkit/kit_setup.h"
#include "doorkit/output.h"

int main() {
  int sv[2];
  socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv);
  std::atomic<long> records{0};
  std::atomic<long> bytes{0};
  std::thread reader([fd = sv[1], &records, &bytes] {
    static char buf[1 << 20];
    for (;;) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      ++records;
      bytes += n;
    }
  });

  doorkit::DoorKit kit;
  bench::StartKitOnSocket(kit, sv[0]);
  doorkit::FlushOutput(kit);

  std::string screen;
  for (int row = 0; screen.size() < 20 * 1024; ++row) {
    screen += "\x1b[1;3" + std::to_string(row % 8) + "m" +
              std::string(70, static_cast<char>('A' + row % 26)) + "\r\n";
  }
  screen.resize(20 * 1024);

  // Let the start-up output arrive, then count only the screen's.
  while (bytes.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const long before = records.load();
  const long bytesBefore = bytes.load();
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < screen.size(); i += 12)
    doorkit::SendText(kit, std::string_view(screen).substr(i, 12));
  doorkit::FlushOutput(kit);
  const auto took = std::chrono::steady_clock::now() - start;
  while (bytes.load() - bytesBefore < static_cast<long>(screen.size())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const long writes = records.load() - before;
  std::printf("20 KB screen: %ld write calls, %.0f bytes per write, %.2f ms in the kit\n", writes,
              writes > 0 ? static_cast<double>(screen.size()) / static_cast<double>(writes) : 0.0,
              std::chrono::duration<double, std::milli>(took).count());
  kit.connection->Close();
  shutdown(sv[1], SHUT_RDWR);
  reader.join();
  return 0;
}
