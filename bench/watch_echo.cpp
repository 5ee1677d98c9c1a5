// What watching a node costs its caller: espqorv runs for a caller on a socket pair, headless, in
// a game directory with the shipped files; the caller starts a puzzle and types a letter and a
// backspace over and over at the word prompt, and the time from each letter sent to its echo is
// measured on the same node, in turns: nobody watching, a watcher reading everything the node
// sends, and a watcher that has attached and stopped reading (stalled).
//
//   bench_watch_echo [LETTERS [PROGRAM]]   (2000 letters of each; PROGRAM instead of this build's door)
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_kit.h"
#include "doorkit/platform/watch_socket.h"
#include "doorkit/watch_protocol.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Reads what the door sends until text has arrived or the time is up.
bool WaitFor(int fd, std::string& seen, const std::string& text, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  char buf[4096];
  while (Clock::now() < until) {
    if (seen.find(text) != std::string::npos) return true;
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 20) <= 0) continue;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return seen.find(text) != std::string::npos;
}

// Sends key and waits for the byte end in what comes back; the microseconds it took.
double RoundTrip(int fd, char key, char end) {
  const auto start = Clock::now();
  (void)!send(fd, &key, 1, 0);
  char buf[4096];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return -1;
    if (std::find(buf, buf + n, end) != buf + n) break;
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Figures {
  double median = 0, p90 = 0, p99 = 0;
};

// Appends the microseconds of count letters' echoes to times.
void Measure(int fd, int count, std::vector<double>& times) {
  for (int i = 0; i < count; ++i) {
    times.push_back(RoundTrip(fd, 'a', 'a'));
    RoundTrip(fd, '\b', 'H');  // the backspace, so the word stays short; its cursor move ends in H
  }
}

Figures FiguresOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  auto at = [&](double q) {
    return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))];
  };
  return {at(0.5), at(0.9), at(0.99)};
}

int Attach(const std::string& socketPath) {
  int fd = -1;
  if (!platform::ConnectWatchSocket(socketPath, fd)) return -1;
  std::string hello;
  doorkit::AppendWatchMessage(hello, doorkit::WatchType::Hello, std::string(1, doorkit::kHelloAttach));
  (void)!send(fd, hello.data(), hello.size(), 0);
  return fd;
}

void Report(const char* what, const Figures& f, const Figures& base) {
  std::printf(
      "echo while the caller plays, %-22s median %7.1f us, p90 %7.1f us, p99 %7.1f us (median %.3fx)\n", what,
      f.median, f.p90, f.p99, f.median / base.median);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  // Another build of the door may be given, to compare with a door that offers no watch socket.
  const fs::path program = argc > 2 ? fs::path(argv[2]) : fs::path(QV_ESPQORV_PATH);
  const bench::DoorOnSocket door = bench::StartDoorOnSocket(program.string(), QV_DATA_DIR);
  const fs::path dir = door.dir;
  const pid_t pid = door.pid;
  const int caller = door.caller;
  std::string seen;
  bool ok = WaitFor(caller, seen, "principal", 5000);
  (void)!send(caller, "1", 1, 0);
  ok = ok && WaitFor(caller, seen, "Presione C", 5000);
  (void)!send(caller, "c", 1, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  WaitFor(caller, seen, "\x01\x02never", 200);  // what the start sends, read and forgotten
  if (!ok) {
    std::printf("the node did not reach its puzzle\n");
    kill(pid, SIGKILL);
    return 1;
  }

  const std::string socketPath = platform::WatchSocketPath((dir / "nodes").string(), "node1");
  std::vector<double> warmUp, alone, watched, stall;
  Measure(caller, count / 10, warmUp);
  // The three in turns of a tenth each, so that what the machine does meanwhile falls on all alike.
  for (int block = 0; block < 10; ++block) {
    Measure(caller, count / 10, alone);

    const int reader = Attach(socketPath);
    std::atomic<bool> reading{true};
    std::thread drain([&] {
      char buf[65536];
      while (reading && recv(reader, buf, sizeof buf, 0) > 0) {
      }
    });
    Measure(caller, count / 10, watched);
    reading = false;
    shutdown(reader, SHUT_RDWR);
    drain.join();
    close(reader);

    const int stalled = Attach(socketPath);
    Measure(caller, count / 10, stall);
    close(stalled);
  }

  const Figures base = FiguresOf(alone);
  Report("nobody watching:", base, base);
  Report("a watcher reading:", FiguresOf(watched), base);
  Report("a stalled watcher:", FiguresOf(stall), base);

  close(caller);  // the caller hangs up
  int status = 0;
  waitpid(pid, &status, 0);
  fs::remove_all(dir);
  return 0;
}
