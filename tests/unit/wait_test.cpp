// The node's one wait: each source and deadline ends it and has its handler run, a signal is taken
// only inside it, and a descriptor closed and opened again under the same number is the new file.
#include "doorkit/platform/wait.h"

#include "doorkit/platform/signals.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Pipe {
  std::array<int, 2> fd{-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(fd.data(), O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() { Close(); }
  void Close() {
    for (int& f : fd) {
      if (f >= 0) ::close(f);
      f = -1;
    }
  }
  void Put(char c) const { EXPECT_EQ(::write(fd[1], &c, 1), 1); }
  // What the read end holds, taken.
  std::string Take() const {
    std::string got;
    char buf[64];
    for (ssize_t n; (n = ::read(fd[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    return got;
  }
};

// A child process that does act 50 ms from now, while the caller sleeps in its wait; it ends with
// status 0 when act worked.
template <class Act>
pid_t LaterInAChild(Act act) {
  const pid_t child = ::fork();
  if (child == 0) {
    timespec pause{0, 50'000'000};
    ::nanosleep(&pause, nullptr);
    ::_exit(act() ? 0 : 1);
  }
  EXPECT_GT(child, 0);
  return child;
}

void ExpectChildDone(pid_t child) {
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A wait with two pipes and a deadline registered, each handler noting what it did.
struct Fixture {
  platform::BiosClock& clock;
  platform::Wait wait;
  Pipe a, b;
  std::vector<std::string> ran;
  int64_t dueAt = -1;  // the deadline's time of day in ms; -1 none
  void DueIn(int ms) { dueAt = ms < 0 ? -1 : platform::MsOfDay(clock.Now()) + ms; }
  int MsLeft() const {
    if (dueAt < 0) return -1;
    const int64_t left = dueAt - platform::MsOfDay(clock.Now());
    return left > 0 ? static_cast<int>(left) : 0;
  }
  explicit Fixture(platform::BiosClock& c) : clock(c) {
    platform::AddWaitSource(
        wait, [this] { return a.fd[0]; }, [this] { ran.push_back("a:" + a.Take()); });
    platform::AddWaitSource(
        wait, [this] { return b.fd[0]; }, [this] { ran.push_back("b:" + b.Take()); });
    platform::AddWaitDeadline(
        wait, [this] { return MsLeft(); },
        [this] {
          ran.push_back("due");
          dueAt = -1;
        });
  }
};

TEST(NodeWait, EachSourceAndDeadlineEndsTheWaitAndOnlyWhatIsReadyIsRead) {
  struct Case {
    const char* what;
    bool keyOnA, keyOnB;
    int deadlineMs;
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {"the first source", true, false, -1, {"a:k"}},
      {"the second source", false, true, -1, {"b:k"}},
      {"a deadline", false, false, 30, {"due"}},
      {"a key and a deadline at the same moment", true, false, 0, {"a:k", "due"}},
      {"both sources at once", true, true, -1, {"a:k", "b:k"}},
  };
  auto clock = platform::MakeSystemClock();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(*clock);
    if (c.keyOnA) f.a.Put('k');
    if (c.keyOnB) f.b.Put('k');
    f.DueIn(c.deadlineMs);
    const auto start = std::chrono::steady_clock::now();
    const bool ready = platform::RunWait(f.wait, *clock, 20'000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(ready, c.keyOnA || c.keyOnB);
    EXPECT_EQ(f.ran, c.ran);
  }
}

TEST(NodeWait, NothingReadyWaitsOutItsTimeAndReadsNothing) {
  auto clock = platform::MakeSystemClock();
  Fixture f(*clock);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::RunWait(f.wait, *clock, 40));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
  EXPECT_TRUE(f.ran.empty());

  // A driven clock is moved on instead, a tick at a time, and stops at the deadline.
  platform::DrivenClock driven(platform::LocalDateTime{2026, 12, 10, 12, 0, 0, 0});
  Fixture d(driven);
  d.DueIn(500);
  EXPECT_FALSE(platform::RunWait(d.wait, driven, 20'000));
  EXPECT_EQ(d.ran, std::vector<std::string>{"due"});
  EXPECT_EQ(platform::TimeText(driven), "12:00:00");
  EXPECT_GE(driven.Now().millisecond, 500);
}

TEST(NodeWait, ASourceTakenBackInsideAHandlerIsNotRun) {
  platform::Wait wait;
  Pipe a, b;
  std::vector<std::string> ran;
  platform::WaitId second = 0;
  platform::AddWaitSource(
      wait, [&] { return a.fd[0]; },
      [&] {
        ran.push_back("a:" + a.Take());
        platform::RemoveWait(wait, second);
      });
  second = platform::AddWaitSource(
      wait, [&] { return b.fd[0]; }, [&] { ran.push_back("b:" + b.Take()); });
  a.Put('1');
  b.Put('2');
  auto clock = platform::MakeSystemClock();
  EXPECT_TRUE(platform::RunWait(wait, *clock, 1000));
  EXPECT_EQ(ran, std::vector<std::string>{"a:1"});
}

// The descriptor is asked for at every wait: a pipe closed and another opened under the same number
// is watched as itself, and a key on it ends the next wait at once.
TEST(NodeWait, ADescriptorOpenedAgainUnderTheSameNumberIsTheNewFile) {
  platform::Wait wait;
  auto old = std::make_unique<Pipe>();
  const int number = old->fd[0];
  std::string got;
  int fd = number;
  platform::AddWaitSource(
      wait, [&] { return fd; },
      [&] {
        char buf[8];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      });
  auto clock = platform::MakeSystemClock();
  EXPECT_FALSE(platform::RunWait(wait, *clock, 0));
  old.reset();
  std::array<int, 2> fresh{};
  ASSERT_EQ(::pipe(fresh.data()), 0);
  if (fresh[0] != number) {  // the lowest free number is the one just closed, but make sure
    ASSERT_EQ(::dup2(fresh[0], number), number);
    ::close(fresh[0]);
    fresh[0] = number;
  }
  // Another process writes while the wait sleeps.
  const pid_t writer = LaterInAChild([&] { return ::write(fresh[1], "n", 1) == 1; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(platform::RunWait(wait, *clock, 20'000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ExpectChildDone(writer);
  EXPECT_EQ(got, "n");
  ::close(fresh[0]);
  ::close(fresh[1]);
}

// In a child of its own: the signal mask is the process's.
template <class F>
void InChild(F body) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A signal that comes while the node works interrupts nothing (a sleep runs its full time) and ends
// the next wait at once; one that comes during the wait ends it.
TEST(NodeWait, ASignalEndsTheWaitAndInterruptsNothingElse) {
  InChild([] {
    platform::InstallSessionSignals();
    platform::Wait wait;
    Pipe p;
    platform::AddWaitSource(
        wait, [&] { return p.fd[0]; }, [&] { p.Take(); });
    platform::AddWaitSource(wait, platform::SignalDescriptor, platform::TakeSignals);
    auto clock = platform::MakeSystemClock();

    ::kill(::getpid(), SIGWINCH);
    timespec sleep{0, 20'000'000};
    EXPECT_EQ(::clock_nanosleep(CLOCK_MONOTONIC, 0, &sleep, nullptr), 0);
    EXPECT_EQ(platform::WindowChangeCount(), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::RunWait(wait, *clock, 20'000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(platform::WindowChangeCount(), 1);
    EXPECT_FALSE(platform::TerminationRequested());

    const pid_t waiter = ::getpid();
    const pid_t sender = LaterInAChild([waiter] { return ::kill(waiter, SIGTERM) == 0; });
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::RunWait(wait, *clock, 20'000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    ExpectChildDone(sender);
    EXPECT_TRUE(platform::TerminationRequested());
  });
}

}  // namespace
