// Time as the kit sees it: the BIOS tick count since local midnight (1,573,040 ticks a day, about
// 18.2 a second, back to 0 at midnight), the time of day and the date. Everything that reads the
// time goes through one BiosClock, so that tests can drive it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

inline constexpr int32_t kTicksPerDay = 1573040;
inline constexpr int64_t kMsPerDay = 86'400'000;

struct LocalDateTime {
  int year = 2000;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class BiosClock {
 public:
  virtual ~BiosClock() = default;
  // The local wall-clock time now.
  virtual LocalDateTime Now() = 0;
  // Lets time pass: the system clock sleeps, a driven clock moves on by that much at once.
  virtual void Sleep(int milliseconds) = 0;
  // True for a clock that a test drives: waits then look for input without blocking and move the
  // clock on instead of sleeping.
  virtual bool Driven() const { return false; }
};

// The clock of the machine (local time, as the C library gives it; faketime can shift and speed it).
std::unique_ptr<BiosClock> MakeSystemClock();

// A clock that stands still until a test moves it.
class DrivenClock final : public BiosClock {
 public:
  explicit DrivenClock(const LocalDateTime& start);
  LocalDateTime Now() override;
  void Sleep(int milliseconds) override { AdvanceMs(milliseconds); }
  bool Driven() const override { return true; }

  void Set(const LocalDateTime& t);
  void AdvanceMs(int64_t milliseconds);
  void AdvanceTicks(int64_t ticks);  // in BIOS ticks, rounded up to whole milliseconds

 private:
  int64_t msSinceEpoch_ = 0;  // local time, counted from 1970-01-01 00:00:00.000 without zones
};

// Ticks since midnight of t: milliseconds since midnight × 1573040 / 86400000, truncated.
int32_t TicksOf(const LocalDateTime& t);

// Milliseconds since midnight of t.
int64_t MsOfDay(const LocalDateTime& t);
// Milliseconds from since (a time of day in ms) until now, across midnight.
int64_t MsSince(BiosClock& clock, int64_t since);

int32_t Ticks(BiosClock& clock);         // the BIOS tick count now
int32_t SecondsOfDay(BiosClock& clock);  // whole seconds since midnight now
std::string DateText(BiosClock& clock);  // "MM-DD-YYYY"
std::string TimeText(BiosClock& clock);  // "HH:MM:SS"

}  // namespace platform
