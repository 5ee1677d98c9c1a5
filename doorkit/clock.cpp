#include "doorkit/clock.h"

#include <cmath>
#include <string>

#include "doorkit/kit_setup.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"

namespace doorkit {

namespace {

constexpr int kStatusRow = 25;
constexpr int kMinutesColumn = 72;

uint8_t StatusAttr(DoorKit& kit) { return static_cast<uint8_t>(Option(kit, 8) & 0xFF); }

void StatusWrite(DoorKit& kit, std::string_view s, int row, int column) {
  platform::FastScreenWrite(kit.video, s, row, column, StatusAttr(kit));
}

int32_t SecondsLeft(DoorKit& kit) {
  const int32_t e = ElapsedTicks(kit);
  return static_cast<int32_t>(std::lround(static_cast<double>(kit.clock.limitTicks - e) * 10.0 / 182.0));
}

}  // namespace

int32_t ElapsedTicks(DoorKit& kit) {
  const int32_t now = platform::Ticks(*kit.bios);
  int32_t e = kit.clock.dayOffset + now - kit.clock.startTicks;
  if (e < 0) {
    kit.clock.dayOffset += kTicksPerDayCorrection;
    e = kit.clock.dayOffset + now - kit.clock.startTicks;
  }
  return e;
}

void StartClock(DoorKit& kit) {
  kit.clock.startTicks = platform::Ticks(*kit.bios);
  kit.clock.dayOffset = 0;
  kit.clock.limitTicks = IntegerValue(Text(kit, 35)) * kTicksPerMinute - 18;
}

void UpdateClock(DoorKit& kit, int16_t flag) {
  if (flag == 1) {
    if (Option(kit, 17) == 1) {
      ClearStatusArea(kit);
      StatusWrite(kit, Text(kit, 30), kStatusRow, 2);
      StatusWrite(kit, kit.localMode ? Text(kit, 36) : Text(kit, 32), kStatusRow, Option(kit, 18));
      if (kit.screenLength < 24) StatusWrite(kit, Text(kit, 24), 24, 1);
    }
  }
  const int32_t s = SecondsLeft(kit);
  if (Option(kit, 17) == 1) {
    const std::string minutes =
        Option(kit, 9) == 1 ? " " + IntText(s / 60 + 1) + Text(kit, 37) : Text(kit, 25);
    StatusWrite(kit, minutes, kStatusRow, kMinutesColumn);
  }
  if (kit.ending) return;  // the session is being wound up: no further endings from here
  if (s < -1) TimeExpired(kit);
  if (Option(kit, 13) > s && !kit.clock.warned && Option(kit, 13) > 0) {
    kit.clock.warned = true;
    Beep(kit);
    SendTextDirect(kit, "\r\n" + Text(kit, 29) + "\r\n");
  }
}

int16_t MinutesLeft(DoorKit& kit) {
  UpdateClock(kit, 0);
  return static_cast<int16_t>(IntegerValue(Text(kit, 35)) - ElapsedTicks(kit) / kTicksPerMinute);
}

void StopClock(DoorKit& kit) {
  kit.clock.savedMinutes = MinutesLeft(kit);
  Option(kit, 9) = 0;
}

void ResumeClock(DoorKit& kit) {
  SetTimeLeft(kit, kit.clock.savedMinutes);
  Option(kit, 9) = 1;
}

void SetTimeLeft(DoorKit& kit, int16_t m) {
  // The minutes are counted from now, so that time spent in the kit's chat is free of charge.
  kit.clock.limitTicks = ElapsedTicks(kit) + m * kTicksPerMinute - 18;
  UpdateClock(kit, 0);
}

void ResetIdleTimer(DoorKit& kit) { kit.idle.idleStart = kit.idle.idleNow = platform::Ticks(*kit.bios) / 18; }

void StatusMessage(DoorKit& kit, std::string_view s) {
  StatusWrite(kit, std::string(80, ' '), kStatusRow, 1);
  const int column = (80 - static_cast<int>(s.size())) / 2;
  StatusWrite(kit, s, kStatusRow, column < 1 ? 1 : column);
}

void ClearStatusArea(DoorKit& kit) {
  if (Option(kit, 17) != 1) return;
  for (int row = kit.screenLength + 1; row <= 25; ++row) StatusWrite(kit, std::string(80, ' '), row, 1);
}

void TimeExpired(DoorKit& kit) {
  StatusWrite(kit, Text(kit, 18), kit.screenLength + 1, 70);
  Beep(kit);
  SendTextDirect(kit, Text(kit, 19));
  HangUp(kit);
  ExitDoor(kit);
}

}  // namespace doorkit
