#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <ctime>

#include "common/waits.h"
#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/wait.h"

namespace {

using platform::DrivenClock;
using platform::LocalDateTime;

LocalDateTime At(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
  return LocalDateTime{year, month, day, hour, minute, second, ms};
}

// --- Ticks, date and time ------------------------------------------------------------------------

TEST(BiosTicks, CountFromMidnightAtTheBiosRate) {
  struct Case {
    LocalDateTime t;
    int32_t ticks;
  };
  const Case cases[] = {
      {At(2024, 7, 15, 0, 0, 0), 0},       {At(2024, 7, 15, 0, 0, 0, 54), 0},  // one tick is 54.9 ms
      {At(2024, 7, 15, 0, 0, 0, 55), 1},   {At(2024, 7, 15, 0, 0, 1), 18},
      {At(2024, 7, 15, 1, 0, 0), 65543},  // 1573040 / 24, truncated
      {At(2024, 7, 15, 12, 0, 0), 786520}, {At(2024, 7, 15, 23, 59, 59, 999), 1573039},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(MsOfDay(c.t));
    EXPECT_EQ(platform::TicksOf(c.t), c.ticks);
  }
}

TEST(DrivenClock, CrossesMidnightMonthAndYearEndsAndLeapDays) {
  struct Case {
    LocalDateTime start;
    int64_t advanceMs;
    const char* date;
    const char* time;
  };
  constexpr int64_t kDay = 86'400'000;
  const Case cases[] = {
      {At(2024, 3, 10, 23, 59, 59, 990), 20, "03-11-2024", "00:00:00"},
      {At(2024, 4, 30, 23, 59, 59), 1000, "05-01-2024", "00:00:00"},
      {At(2023, 12, 31, 23, 59, 59, 500), 500, "01-01-2024", "00:00:00"},
      {At(2024, 2, 28, 12, 0, 0), kDay, "02-29-2024", "12:00:00"},
      {At(2024, 2, 29, 12, 0, 0), kDay, "03-01-2024", "12:00:00"},
      {At(2023, 2, 28, 12, 0, 0), kDay, "03-01-2023", "12:00:00"},
      {At(2000, 2, 28, 0, 0, 0), kDay, "02-29-2000", "00:00:00"},
      {At(2100, 2, 28, 0, 0, 0), kDay, "03-01-2100", "00:00:00"},
      {At(2024, 1, 1, 0, 0, 0), -1, "12-31-2023", "23:59:59"},
      {At(2024, 7, 5, 9, 5, 3), 366 * kDay, "07-06-2025", "09:05:03"},
      {At(1999, 12, 31, 23, 59, 59, 999), 1, "01-01-2000", "00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    DrivenClock clock(c.start);
    clock.AdvanceMs(c.advanceMs);
    EXPECT_EQ(platform::DateText(clock), c.date);
    EXPECT_EQ(platform::TimeText(clock), c.time);
    EXPECT_EQ(platform::SecondsOfDay(clock), MsOfDay(clock.Now()) / 1000);
  }
}

TEST(DrivenClock, TicksFallBackToZeroAtMidnightAndMoveByTicks) {
  DrivenClock clock(At(2024, 7, 15, 23, 59, 59, 999));
  EXPECT_EQ(platform::Ticks(clock), 1573039);
  clock.AdvanceMs(1);
  EXPECT_EQ(platform::Ticks(clock), 0);
  EXPECT_EQ(platform::DateText(clock), "07-16-2024");

  clock.AdvanceTicks(1);  // rounded up to whole milliseconds: never short of the tick
  EXPECT_EQ(platform::Ticks(clock), 1);
  clock.AdvanceTicks(18 * 60);
  EXPECT_EQ(platform::Ticks(clock), 1081);
  clock.AdvanceTicks(-1081);
  EXPECT_EQ(platform::Ticks(clock), 0);

  clock.Set(At(2024, 12, 31, 8, 30, 0));
  EXPECT_EQ(platform::DateText(clock), "12-31-2024");
  EXPECT_EQ(platform::TimeText(clock), "08:30:00");
  clock.Sleep(90'000);
  EXPECT_EQ(platform::TimeText(clock), "08:31:30");
}

TEST(SystemClock, AgreesWithTheCLibraryAndSleeps) {
  auto clock = platform::MakeSystemClock();
  EXPECT_FALSE(clock->Driven());
  const std::time_t before = std::time(nullptr);
  const LocalDateTime now = clock->Now();
  std::tm local{};
  ::localtime_r(&before, &local);
  EXPECT_EQ(now.year, local.tm_year + 1900);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LT(now.millisecond, 1000);
  const int32_t ticks = platform::Ticks(*clock);
  EXPECT_GE(ticks, 0);
  EXPECT_LT(ticks, platform::kTicksPerDay);

  const auto start = std::chrono::steady_clock::now();
  clock->Sleep(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

// --- WaitTicks -----------------------------------------------------------------------------------

// Counts what a wait asks of its clock, to tell a sleep from a spin.
class CountingClock final : public platform::BiosClock {
 public:
  explicit CountingClock(const LocalDateTime& start) : inner(start) {}
  LocalDateTime Now() override {
    ++reads;
    return inner.Now();
  }
  void Sleep(int ms) override {
    ++sleeps;
    EXPECT_GT(ms, 0);
    inner.Sleep(ms);
  }
  bool Driven() const override { return true; }

  DrivenClock inner;
  int reads = 0;
  int sleeps = 0;
};

TEST(WaitTicks, SleepsThroughExactlyNTickChanges) {
  struct Case {
    int n;
    int changes;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {18, 18}, {36, 36}, {-5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    CountingClock clock(At(2024, 7, 15, 10, 0, 0, 7));
    const int32_t before = platform::Ticks(clock.inner);
    WaitTicks(clock, c.n);
    EXPECT_EQ(platform::Ticks(clock.inner) - before, c.changes);
    // One sleep to the last tick and no more: a spin would read the clock over and over, a wait
    // tick by tick would wake for nothing.
    EXPECT_EQ(clock.sleeps, c.changes == 0 ? 0 : 1);
    EXPECT_LE(clock.reads, 2);
  }
}

TEST(WaitTicks, EndsAcrossMidnight) {
  DrivenClock clock(At(2024, 12, 31, 23, 59, 59, 950));
  ASSERT_EQ(platform::Ticks(clock), 1573039);
  WaitTicks(clock, 3);
  EXPECT_EQ(platform::Ticks(clock), 2);
  EXPECT_EQ(platform::DateText(clock), "01-01-2025");
}

TEST(WaitTicks, OnTheSystemClockSleepsRatherThanSpins) {
  auto clock = platform::MakeSystemClock();
  const std::clock_t cpuBefore = std::clock();
  const auto start = std::chrono::steady_clock::now();
  WaitTicks(*clock, 4);  // about 220 ms
  const auto wall = std::chrono::steady_clock::now() - start;
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
  EXPECT_GE(wall, std::chrono::milliseconds(3 * 54));  // three whole ticks at least
  EXPECT_LT(cpuMs, 50.0);
}

// --- WaitReady -----------------------------------------------------------------------------------

class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds.data()), 0); }
  void TearDown() override {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  std::array<int, 2> fds{-1, -1};
};

TEST_F(SocketPair, ReadyAtOnceWhenAByteIsWaiting) {
  ASSERT_EQ(::write(fds[1], "k", 1), 1);
  auto system = platform::MakeSystemClock();
  const std::array<int, 2> watched = {-1, fds[0]};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(platform::WaitReady(*system, watched, 10'000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  DrivenClock driven(At(2024, 7, 15, 10, 0, 0));
  EXPECT_TRUE(platform::WaitReady(driven, watched, 500));
  EXPECT_EQ(platform::TimeText(driven), "10:00:00");  // the clock stays where it was
}

TEST_F(SocketPair, ADrivenClockMovesOnWhenNothingIsReady) {
  DrivenClock clock(At(2024, 7, 15, 10, 0, 0));
  const std::array<int, 1> watched = {fds[0]};
  EXPECT_FALSE(platform::WaitReady(clock, watched, 1500));
  EXPECT_EQ(platform::TimeText(clock), "10:00:01");
  EXPECT_EQ(clock.Now().millisecond, 500);

  const std::array<int, 2> none = {-1, -1};
  EXPECT_FALSE(platform::WaitReady(clock, none, 500));
  EXPECT_EQ(platform::TimeText(clock), "10:00:02");
}

TEST_F(SocketPair, TheSystemClockWaitsOutTheTimeout) {
  auto clock = platform::MakeSystemClock();
  const std::array<int, 1> watched = {fds[0]};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::WaitReady(*clock, watched, 40));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
}

TEST_F(SocketPair, AHangUpCountsAsReady) {
  ::close(fds[1]);
  fds[1] = -1;
  auto clock = platform::MakeSystemClock();
  const std::array<int, 1> watched = {fds[0]};
  EXPECT_TRUE(platform::WaitReady(*clock, watched, 10'000));
}

void IgnoreAlarm(int) {}

TEST_F(SocketPair, ASignalEndsTheWaitEarly) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = IgnoreAlarm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // poll() is never restarted, whatever this says
  ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
  itimerval timer{};
  timer.it_value.tv_usec = 50'000;
  ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);

  auto clock = platform::MakeSystemClock();
  const std::array<int, 1> watched = {fds[0]};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::WaitReady(*clock, watched, 20'000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ::sigaction(SIGALRM, &previous, nullptr);
}

}  // namespace
