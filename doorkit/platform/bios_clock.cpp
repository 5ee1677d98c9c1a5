#include "doorkit/platform/bios_clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {

constexpr int64_t kMsPerHour = 3'600'000;
constexpr int64_t kMsPerMinute = 60'000;

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The wall clock of the machine. Both the reading and the sleep go through the C library calls
// that faketime replaces, so a faked process sees a consistent, possibly sped-up, time.
class SystemClock final : public BiosClock {
 public:
  LocalDateTime Now() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // The local time of a second is worked out once: the kit asks for the time many times a key.
    const time_t seconds = ts.tv_sec;
    if (seconds != cachedSecond_) {
      ::localtime_r(&seconds, &cachedLocal_);
      cachedSecond_ = seconds;
    }
    const tm& local = cachedLocal_;
    LocalDateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays inside the day
    t.millisecond = static_cast<int>(ts.tv_nsec / 1'000'000);
    return t;
  }

  // A signal cuts the sleep short: whoever asked to sleep looks at the time again anyway, and a
  // signal that ends the session is then seen at once.
  void Sleep(int milliseconds) override {
    if (milliseconds <= 0) return;
    timespec want{};
    want.tv_sec = milliseconds / 1000;
    want.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000L;
    ::nanosleep(&want, nullptr);
  }

 private:
  time_t cachedSecond_ = -1;
  tm cachedLocal_{};
};

}  // namespace

std::unique_ptr<BiosClock> MakeSystemClock() { return std::make_unique<SystemClock>(); }

DrivenClock::DrivenClock(const LocalDateTime& start) { Set(start); }

void DrivenClock::Set(const LocalDateTime& t) {
  using namespace std::chrono;
  // Months outside 1-12 and days past the month's end roll over into the following ones.
  const int64_t monthIndex = static_cast<int64_t>(t.year) * 12 + (t.month - 1);
  const auto y = static_cast<int>(FloorDiv(monthIndex, 12));
  const auto m = static_cast<unsigned>(monthIndex - static_cast<int64_t>(y) * 12 + 1);
  const sys_days firstOfMonth = year_month_day{year{y}, month{m}, day{1}};
  const int64_t days = firstOfMonth.time_since_epoch().count() + (t.day - 1);
  msSinceEpoch_ = days * kMsPerDay + t.hour * kMsPerHour + t.minute * kMsPerMinute +
                  static_cast<int64_t>(t.second) * 1000 + t.millisecond;
}

LocalDateTime DrivenClock::Now() {
  using namespace std::chrono;
  const int64_t days = FloorDiv(msSinceEpoch_, kMsPerDay);
  const int64_t msOfDay = msSinceEpoch_ - days * kMsPerDay;
  const year_month_day date{sys_days{std::chrono::days{days}}};
  LocalDateTime t;
  t.year = static_cast<int>(date.year());
  t.month = static_cast<int>(static_cast<unsigned>(date.month()));
  t.day = static_cast<int>(static_cast<unsigned>(date.day()));
  t.hour = static_cast<int>(msOfDay / kMsPerHour);
  t.minute = static_cast<int>(msOfDay % kMsPerHour / kMsPerMinute);
  t.second = static_cast<int>(msOfDay % kMsPerMinute / 1000);
  t.millisecond = static_cast<int>(msOfDay % 1000);
  return t;
}

void DrivenClock::AdvanceMs(int64_t milliseconds) { msSinceEpoch_ += milliseconds; }

void DrivenClock::AdvanceTicks(int64_t ticks) {
  const int64_t magnitude = ticks < 0 ? -ticks : ticks;
  const int64_t ms = (magnitude * kMsPerDay + kTicksPerDay - 1) / kTicksPerDay;
  AdvanceMs(ticks < 0 ? -ms : ms);
}

int64_t MsOfDay(const LocalDateTime& t) {
  return t.hour * kMsPerHour + t.minute * kMsPerMinute + static_cast<int64_t>(t.second) * 1000 +
         t.millisecond;
}

int64_t MsSince(BiosClock& clock, int64_t since) {
  return ((MsOfDay(clock.Now()) - since) % kMsPerDay + kMsPerDay) % kMsPerDay;
}

int32_t TicksOf(const LocalDateTime& t) {
  int64_t ms = MsOfDay(t);
  if (ms < 0) ms = 0;
  if (ms >= kMsPerDay) ms = kMsPerDay - 1;
  return static_cast<int32_t>(ms * kTicksPerDay / kMsPerDay);
}

int32_t Ticks(BiosClock& clock) { return TicksOf(clock.Now()); }

int32_t SecondsOfDay(BiosClock& clock) {
  const LocalDateTime t = clock.Now();
  return t.hour * 3600 + t.minute * 60 + t.second;
}

std::string DateText(BiosClock& clock) {
  const LocalDateTime t = clock.Now();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
  return buf;
}

std::string TimeText(BiosClock& clock) {
  const LocalDateTime t = clock.Now();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

}  // namespace platform
