#include "doorkit/clock.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "doorkit/kit_setup.h"
#include "doorkit/kit_text.h"
#include "doorkit/node_log.h"
#include "doorkit/output.h"
#include "doorkit/platform/wait.h"
#include "doorkit/status_rows.h"
#include "doorkit/sysop_keys.h"

namespace doorkit {

namespace {

constexpr int kMinutesColumn = 72;

int32_t SecondsLeftAt(const DoorKit& kit, int64_t e) {
  return static_cast<int32_t>(std::lround(static_cast<double>(kit.clock.limitTicks - e) * 10.0 / 182.0));
}

// The first elapsed tick count after e at which the seconds left are at most target.
int64_t FirstTickAtOrBelow(const DoorKit& kit, int64_t e, int32_t target) {
  // Seconds left fall by one every 18.2 ticks: start just before the estimate and step to it.
  const double estimate = static_cast<double>(kit.clock.limitTicks) - (target + 0.5) * 18.2;
  int64_t t = std::max<int64_t>(e + 1, static_cast<int64_t>(std::floor(estimate)) - 2);
  while (t > e + 1 && SecondsLeftAt(kit, t - 1) <= target) --t;
  while (SecondsLeftAt(kit, t) > target) ++t;
  return t;
}

}  // namespace

int32_t SecondsLeft(DoorKit& kit) { return SecondsLeftAt(kit, ElapsedTicks(kit)); }

int32_t ElapsedTicks(DoorKit& kit) {
  const int32_t now = platform::Ticks(*kit.bios);
  int32_t e = kit.clock.dayOffset + now - kit.clock.startTicks;
  if (e < 0) {
    kit.clock.dayOffset += kKitTicksPerDay;
    e = kit.clock.dayOffset + now - kit.clock.startTicks;
  }
  return e;
}

int32_t LimitMinutes(const DoorKit& kit) {
  return std::clamp<int32_t>(IntegerValue(kit.texts.timeLimit), -kMaxCallMinutes, kMaxCallMinutes);
}

void StartClock(DoorKit& kit) {
  kit.clock.startTicks = platform::Ticks(*kit.bios);
  kit.clock.dayOffset = 0;
  kit.clock.limitTicks = LimitMinutes(kit) * kTicksPerMinute - 18;
}

void UpdateClock(DoorKit& kit, int16_t flag) {
  if (flag == 1) DrawStatusRows(kit);
  const int32_t s = SecondsLeft(kit);
  if (kit.options.drawStatusRows) {
    if (kit.clockRunning) {
      // Built on the stack: the clock is looked at several times a key.
      std::array<char, 96> text{};
      text[0] = ' ';
      const auto [end, ec] = std::to_chars(text.data() + 1, text.data() + 16, s / 60 + 1);
      const std::size_t length = static_cast<std::size_t>(end - text.data());
      const std::size_t suffix = std::min(kit.texts.minutesSuffix.size(), text.size() - length);
      std::copy_n(kit.texts.minutesSuffix.data(), suffix, text.data() + length);
      StatusWrite(kit, std::string_view(text.data(), length + suffix), kStatusRow, kMinutesColumn);
    } else {
      StatusWrite(kit, kit.texts.pausedStatus, kStatusRow, kMinutesColumn);
    }
  }
  // The session is being wound up: no further endings from here.
  if (kit.ending || kit.callEnding) return;
  if (s < -1) TimeExpired(kit);
  if (kit.options.warningSeconds > s && !kit.clock.warned && kit.options.warningSeconds > 0) {
    kit.clock.warned = true;
    Beep(kit);
    SendTextDirect(kit, "\r\n" + kit.texts.timeWarning + "\r\n");
  }
}

int MsToClockChange(DoorKit& kit) {
  const int64_t e = ElapsedTicks(kit);
  const int32_t s = SecondsLeftAt(kit, e);
  // The seconds-left value at which the next thing happens: the minutes shown drop (s div 60
  // changes), the warning (below warningSeconds) or the end (below -1). While the session is
  // wound up only the minutes still change.
  int32_t target = kit.ending ? std::numeric_limits<int32_t>::min() : -2;
  if (s >= 60) target = std::max(target, s / 60 * 60 - 1);
  if (!kit.ending && !kit.clock.warned && kit.options.warningSeconds > 0 && s >= kit.options.warningSeconds)
    target = std::max(target, kit.options.warningSeconds - 1);
  if (target == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int>::max();
  if (s <= target) return 0;
  const int64_t due = FirstTickAtOrBelow(kit, e, target);
  // As a tick of today's count; past midnight the wait ends at midnight and the count is
  // corrected on the next look.
  const int64_t tick = due - kit.clock.dayOffset + kit.clock.startTicks;
  return platform::MsUntilTick(*kit.bios, tick);
}

int16_t MinutesLeft(DoorKit& kit) {
  UpdateClock(kit, 0);
  const int64_t left = int64_t{SecondsLeft(kit)} / 60 + 1;
  return static_cast<int16_t>(std::clamp<int64_t>(left, INT16_MIN, INT16_MAX));
}

namespace {

void DrawMinutesLeft(DoorKit& kit) {
  MinutesLeftText& m = kit.minutesText;
  SetColor(kit, m.fg, m.bg);
  MoveCursor(kit, m.row, 1);
  SendText(kit, CenterText(kit, m.before + IntText(m.minutes) + m.after));
}

}  // namespace

void ShowMinutesLeftAt(DoorKit& kit, int16_t row, int16_t fg, int16_t bg, std::string_view before,
                       std::string_view after) {
  kit.minutesText = {.shown = true,
                     .row = row,
                     .fg = fg,
                     .bg = bg,
                     .before = std::string(before),
                     .after = std::string(after),
                     .minutes = MinutesLeft(kit)};
  DrawMinutesLeft(kit);
}

void RefreshMinutesLeft(DoorKit& kit) {
  if (!kit.minutesText.shown || kit.ending) return;
  const int16_t minutes = MinutesLeft(kit);
  if (minutes == kit.minutesText.minutes) return;
  kit.minutesText.minutes = minutes;
  const int16_t row = static_cast<int16_t>(kit.ansi.row), column = static_cast<int16_t>(kit.ansi.column);
  const int attribute = kit.ansi.attribute;
  DrawMinutesLeft(kit);
  MoveCursor(kit, row, column);
  SetColor(kit, static_cast<int16_t>(attribute & 0x0F), static_cast<int16_t>((attribute >> 4) & 0x07));
  FlushOutput(kit);
}

void StopClock(DoorKit& kit) {
  kit.clock.savedMinutes = MinutesLeft(kit);
  kit.clockRunning = false;
}

void ResumeClock(DoorKit& kit) {
  SetTimeLeft(kit, kit.clock.savedMinutes);
  kit.clockRunning = true;
}

void SetTimeLeft(DoorKit& kit, int16_t m) {
  // The minutes are counted from now, so that time spent in the kit's chat is free of charge.
  kit.clock.limitTicks = ElapsedTicks(kit) + m * kTicksPerMinute - 18;
  UpdateClock(kit, 0);
}

void ResetIdleTimer(DoorKit& kit) { kit.idle.idleStart = kit.idle.idleNow = platform::Ticks(*kit.bios) / 18; }

void TimeExpired(DoorKit& kit) {
  NoteEnding(kit, "time limit");
  StatusWrite(kit, kit.texts.timeOutStatus, kit.screenLength + 1, 70);
  Beep(kit);
  SendTextDirect(kit, kit.texts.timeOutMessage);
  HangUp(kit);
  RunCallEndHook(kit, CallEnd::TimeLimit);
  ExitDoor(kit);
}

}  // namespace doorkit
