#include "doorkit/platform/side_watch.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "doorkit/platform/wait.h"

namespace platform {

using Clock = std::chrono::steady_clock;

struct SideWatchState {
  std::mutex m;
  std::condition_variable cv;
  pthread_t reader{};  // the node's thread, the one that reads
  pthread_t thread{};
  bool started = false;
  bool failed = false;
  int control = -1;  // wakes the thread's poll() when the terms change or the watch stops

  // The wait's terms, set by the node. terms counts the changes the thread must look at anew.
  std::array<int, kMaxWaitDescriptors> fds{};
  uint64_t changes = 0;  // the node's count of its descriptors' closings and openings
  std::size_t count = 0;
  uint64_t terms = 0;
  bool armed = false;  // terms have been given: the thread has something to watch
  bool stop = false;

  // The thread's side.
  bool polling = false;            // inside poll()
  std::atomic<bool> fired{false};  // the thread has seen something of this wait's descriptors
  std::array<bool, kMaxWaitDescriptors> ready{};
  bool kicking = false;  // the thread waits for the node to leave its read

  std::atomic<bool> reading{false};  // the node is inside SideWatchRead's window

  // The node's own: the wait's deadline, and the timer that ends the read at it (or earlier, at
  // the deadline of a wait before, when that was sooner: the wait then simply comes back).
  Clock::time_point deadline{};
  timer_t timer{};
  bool timerArmed = false;
  Clock::time_point timerAt{};
};

namespace {

// Deadlines this close to the timer's count as the same: each wait's is computed from its own moment.
constexpr auto kSameDeadline = std::chrono::milliseconds(2);
// A signal that came just before the read began ends nothing: the thread's signal and the
// deadline's are sent again this often until the node is out of its read.
constexpr auto kKickAgain = std::chrono::milliseconds(1);
// The thread's stack: it calls poll() and waits on the lock, nothing more.
constexpr std::size_t kStackBytes = 256 * 1024;

int EndSignal() { return SIGRTMIN + 5; }

sigset_t EndSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, EndSignal());
  return set;
}

// The signal's whole work is to end the read with EINTR: the handler does nothing, and it is
// installed without SA_RESTART.
void OnEndSignal(int) {}

void InstallEndSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(EndSignal(), &action, nullptr);
  });
}

void WakePoll(const SideWatchState& st) {
  const uint64_t one = 1;
  if (st.control >= 0) (void)!write(st.control, &one, sizeof one);
}

void Watch(SideWatchState& st) {
  std::unique_lock lock(st.m);
  while (!st.stop) {
    if (!st.armed || st.fired.load()) {
      st.cv.wait(lock);
      continue;
    }
    std::array<pollfd, kMaxWaitDescriptors + 1> p{};
    const std::size_t count = st.count;
    for (std::size_t i = 0; i < count; ++i) p[i] = pollfd{st.fds[i], POLLIN, 0};
    p[count] = pollfd{st.control, POLLIN, 0};
    const uint64_t terms = st.terms;
    st.polling = true;
    lock.unlock();
    const int n = poll(p.data(), static_cast<nfds_t>(count + 1), -1);
    lock.lock();
    st.polling = false;
    if (n > 0 && p[count].revents != 0) {
      uint64_t drained = 0;
      (void)!read(st.control, &drained, sizeof drained);
    }
    if (st.stop) break;
    if (st.terms != terms) continue;  // new terms: watched anew
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
      st.ready[i] = n > 0 && p[i].fd >= 0 && p[i].revents != 0;
      any = any || st.ready[i];
    }
    if (!any) continue;
    st.fired.store(true);
    // The node may have taken the signal just before its read began: it is sent until the node
    // is out of the read.
    while (st.reading.load() && !st.stop && st.terms == terms) {
      pthread_kill(st.reader, EndSignal());
      st.kicking = true;
      st.cv.wait_for(lock, kKickAgain);
      st.kicking = false;
    }
  }
}

void ArmTimer(SideWatchState& st, Clock::time_point at) {
  const auto since = at.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  itimerspec due{};
  due.it_value.tv_sec = static_cast<time_t>(seconds.count());
  due.it_value.tv_nsec =
      static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
  due.it_interval.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(kKickAgain).count();
  timer_settime(st.timer, TIMER_ABSTIME, &due, nullptr);
  st.timerArmed = true;
  st.timerAt = at;
}

// Once its time has come the timer goes on signalling: it is stopped when the wait is over.
void DisarmTimer(SideWatchState& st) {
  if (!st.timerArmed) return;
  const itimerspec off{};
  timer_settime(st.timer, 0, &off, nullptr);
  st.timerArmed = false;
}

void* WatchThread(void* arg) {
  Watch(*static_cast<SideWatchState*>(arg));
  return nullptr;
}

bool Start(SideWatchState& st) {
  if (st.started) return true;
  if (st.failed) return false;
  InstallEndSignal();
  st.control = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (st.control < 0) {
    st.failed = true;
    return false;
  }
  st.reader = pthread_self();
  // The deadline ends the read by the same signal, sent to this thread alone, again every
  // kKickAgain while the wait lasts.
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = EndSignal();
  event._sigev_un._tid = gettid();
  if (timer_create(CLOCK_MONOTONIC, &event, &st.timer) != 0) {
    close(st.control);
    st.control = -1;
    st.failed = true;
    return false;
  }
  // The node's thread takes the signal only inside its read.
  const sigset_t end = EndSignalSet();
  pthread_sigmask(SIG_BLOCK, &end, nullptr);
  // The watching thread takes no signal at all: the process's signals stay the node's.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStackBytes);
  const int rc = pthread_create(&st.thread, &attr, WatchThread, &st);
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (rc != 0) {
    timer_delete(st.timer);
    close(st.control);
    st.control = -1;
    st.failed = true;
    return false;
  }
  st.started = true;
  return true;
}

}  // namespace

SideWatch::SideWatch() : state(std::make_unique<SideWatchState>()) {}

SideWatch::~SideWatch() {
  SideWatchState& st = *state;
  if (!st.started) return;
  {
    std::lock_guard lock(st.m);
    st.stop = true;
    st.cv.notify_all();
    WakePoll(st);
  }
  pthread_join(st.thread, nullptr);
  timer_delete(st.timer);
  close(st.control);
}

bool SideWatchBegin(SideWatch& watch, std::span<const int> descriptors, uint64_t changes, int timeoutMs) {
  SideWatchState& st = *watch.state;
  if (!Start(st)) return false;
  std::array<int, kMaxWaitDescriptors> fds{};
  std::size_t count = 0;
  for (const int fd : descriptors) {
    if (count == fds.size()) break;
    fds[count++] = fd;
  }
  st.deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  // Waits after keys have deadlines as late or later: the timer set for the first stands, and no
  // wait between keys touches it.
  if (!st.timerArmed || st.deadline + kSameDeadline < st.timerAt) ArmTimer(st, st.deadline);
  std::lock_guard lock(st.m);
  const bool sameFds = st.armed && st.changes == changes && st.count == count &&
                       std::equal(fds.begin(), fds.begin() + count, st.fds.begin());
  // What the thread watches stands: a wait after a key costs it nothing.
  if (sameFds && !st.fired.load()) return true;
  st.fds = fds;
  st.changes = changes;
  st.count = count;
  st.ready.fill(false);
  st.fired.store(false);
  st.armed = true;
  ++st.terms;
  st.cv.notify_one();
  if (st.polling) WakePoll(st);
  return true;
}

ssize_t SideWatchRead(SideWatch& watch, int fd, bool socket, void* buffer, std::size_t size) {
  SideWatchState& st = *watch.state;
  st.reading.store(true);
  // A signal left over from an earlier wait arrives here, before the check, and ends nothing.
  const sigset_t end = EndSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &end, nullptr);
  const Clock::time_point now = Clock::now();
  if (st.fired.load() || now >= st.deadline || (st.timerArmed && now >= st.timerAt)) {
    errno = EINTR;
    return -1;
  }
  const ssize_t n = socket ? recv(fd, buffer, size, 0) : read(fd, buffer, size);
  // Out of the read: the thread stops sending its signal (one sent meanwhile still arrives, inside
  // the window, where what follows a read takes an interrupted call as it takes any).
  const int saved = errno;
  st.reading.store(false);
  errno = saved;
  return n;
}

bool SideWatchFired(const SideWatch& watch) { return watch.state->fired.load(); }

bool SideWatchEnd(SideWatch& watch, std::span<bool> ready) {
  SideWatchState& st = *watch.state;
  const int saved = errno;
  const sigset_t end = EndSignalSet();
  pthread_sigmask(SIG_BLOCK, &end, nullptr);
  const Clock::time_point now = Clock::now();
  if (now >= st.timerAt) DisarmTimer(st);
  std::lock_guard lock(st.m);
  st.reading.store(false);
  if (st.kicking) st.cv.notify_all();
  const bool fired = st.fired.load();
  for (std::size_t i = 0; i < ready.size(); ++i) ready[i] = fired && i < st.count && st.ready[i];
  errno = saved;
  return fired || now >= st.deadline;
}

void SideWatchRest(SideWatch& watch) { DisarmTimer(*watch.state); }

}  // namespace platform
