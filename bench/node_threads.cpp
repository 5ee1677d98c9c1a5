// How many threads a node runs on at each phase of a call: espqorv as a process, its caller on a
// TCP socket (DOOR32.SYS), at the name prompt, at the main menu, with a watcher attached ("espqorv
// WATCH 1" on a pseudo-terminal of its own), on the board of a running puzzle, and in the score
// update at the game's end, held there by the data lock (qqorv.lck), which the benchmark holds
// meanwhile. The count is the entries of /proc/PID/task, read a few times over each phase and the
// most of them printed; the reference is cat on the same kind of socket, in the same run.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/door_run.h"

namespace {

using namespace std::chrono_literals;

// The most threads the process shows over half a second, looked at every 50 ms, while its caller
// reads what comes.
int MostThreads(bench::Door& door) {
  int most = -1;
  for (int i = 0; i < 10; ++i) {
    bench::Pump(door);
    most = std::max(most, bench::ThreadsOf(door.procDir));
    std::this_thread::sleep_for(50ms);
  }
  return most;
}

void Print(const char* phase, int threads, int reference) {
  std::printf("threads of a node %-38s %d (goal: 1); cat on a TCP socket: %d\n", phase, threads, reference);
}

// "espqorv WATCH 1" in the game directory on a pseudo-terminal of 25 x 80; {pid, master}.
std::pair<pid_t, int> StartWatcher(const std::string& dir) {
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm", 1);
    const std::string program = dir + "/espqorv";
    execl(program.c_str(), program.c_str(), "WATCH", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return {pid, master};
}

// Reads the watcher's terminal until text has come or the time is up.
bool WatcherShows(int master, std::string_view text, std::chrono::milliseconds timeout) {
  std::string seen;
  const auto until = bench::Clock::now() + timeout;
  char buf[65536];
  while (bench::Clock::now() < until) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      seen.append(buf, static_cast<std::size_t>(n));
      if (seen.find(text) != std::string::npos) return true;
    } else {
      std::this_thread::sleep_for(10ms);
    }
  }
  return false;
}

}  // namespace

int main() {
  const std::string dir = bench::MakeGameDir();
  auto [catPid, catFd] = bench::StartOnTcp({"cat"});
  std::this_thread::sleep_for(200ms);
  const int reference = bench::ThreadsOf("/proc/" + std::to_string(catPid));

  bench::Door door = bench::StartDoor(dir, 1, "UNKNOWN", bench::Line::Tcp);
  if (!bench::WaitFor(door, bench::kNamePrompt, 10s)) std::printf("the name prompt did not come\n");
  Print("at the name prompt:", MostThreads(door), reference);

  std::size_t mark = door.seen.size();
  bench::Send(door, "Ana Hilos\r");
  if (!bench::WaitFor(door, bench::kMenu, 10s, mark)) std::printf("the menu did not come\n");
  Print("at the main menu:", MostThreads(door), reference);

  auto [watcherPid, master] = StartWatcher(dir);
  if (!WatcherShows(master, "keyboard", 10s)) std::printf("the watcher did not attach\n");
  Print("at the main menu, a watcher attached:", MostThreads(door), reference);
  (void)!write(master, "\x1d", 1);  // the watcher detaches
  for (int i = 0; i < 300 && waitpid(watcherPid, nullptr, WNOHANG) != watcherPid; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  kill(watcherPid, SIGKILL);
  waitpid(watcherPid, nullptr, 0);
  close(master);

  mark = door.seen.size();
  bench::Send(door, "1");
  if (!bench::WaitFor(door, bench::kStartPrompt, 20s, mark)) std::printf("the board did not come\n");
  mark = door.seen.size();
  bench::Send(door, "C");
  if (!bench::WaitFor(door, bench::kWordPrompt, 10s, mark)) std::printf("the puzzle did not start\n");
  Print("on the board of a running puzzle:", MostThreads(door), reference);

  // The data lock held here: the node's score update waits for it, the card drawn before.
  const int lock = open((dir + "/qqorv.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  flock(lock, LOCK_EX);
  mark = door.seen.size();
  bench::Send(door, "D\r");
  if (!bench::WaitFor(door, bench::kQuitPrompt, 10s, mark)) std::printf("the quit question did not come\n");
  mark = door.seen.size();
  bench::Send(door, "S");
  if (!bench::WaitFor(door, bench::kCard, 10s, mark)) std::printf("the score card did not come\n");
  const int updating = MostThreads(door);
  const bool waited = door.seen.find(bench::kAfterCard, mark) == std::string::npos;
  Print(waited ? "in the score update (data lock held):" : "after the score update (it did not wait):",
        updating, reference);
  close(lock);
  if (!bench::WaitFor(door, bench::kAfterCard, 20s, mark)) std::printf("the update did not end\n");

  bench::HangUp(door);
  close(catFd);
  kill(catPid, SIGTERM);
  waitpid(catPid, nullptr, 0);
  bench::RemoveGameDir(dir);
  return 0;
}
