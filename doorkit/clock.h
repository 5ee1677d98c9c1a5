// The call clock. It counts BIOS ticks from the start of the call against the BBS's limit; it is
// refreshed by every output and every wait, so the warning and the end of the call come wherever
// the program is. The minutes left show on the status rows (status_rows.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "doorkit/kit_state.h"

namespace doorkit {

inline constexpr int32_t kTicksPerMinute = 1092;  // the BBS minute in ticks
// A day as the kit counts it when a call, an idle wait or a pause runs over midnight: 8 ticks
// short of the platform's kTicksPerDay. The kit's callers have always measured a midnight crossing
// with this figure (the time left and the idle limit come out a fraction of a second longer), and a
// caller's minutes must not change with the platform, so the kit keeps its own.
inline constexpr int32_t kKitTicksPerDay = 1573032;
inline constexpr int32_t kSysopMinuteTicks = 1080;  // what the sysop's time keys move
// The clock holds a call of up to 32767 minutes (22 days and a half): minutes are 16-bit wherever
// the kit hands them on (MinutesLeft, SetTimeLeft, the time saved across a chat). A BBS's larger
// limit is taken as this one (and a negative one, a call already over, at most as far below 0).
inline constexpr int32_t kMaxCallMinutes = 32767;

// The BBS's limit (the timeLimit text) in whole minutes, within −kMaxCallMinutes .. kMaxCallMinutes.
int32_t LimitMinutes(const DoorKit& kit);

// Start ticks := now; limit := LimitMinutes × 1092 − 18.
void StartClock(DoorKit& kit);
// 0: time left recomputed, the minutes refreshed, the warning given or the call ended.
// 1: every status row redrawn, then as 0.
void UpdateClock(DoorKit& kit, int16_t flag);
// Elapsed ticks since the start, corrected for each midnight passed.
int32_t ElapsedTicks(DoorKit& kit);
// Seconds left of the call's limit, as the status row counts them (it shows s div 60 + 1).
int32_t SecondsLeft(DoorKit& kit);
// Milliseconds until UpdateClock(0) has something new to do: the minutes on the status row change,
// the time-left warning or the end of the call is due (or midnight, after which the count is
// corrected); the largest int when nothing more can come. A wait may sleep that long without
// missing any of them.
int MsToClockChange(DoorKit& kit);
// Whole minutes left: what the status row shows (s div 60 + 1), so that every count of the minutes
// the caller or the sysop sees is the same one, a minute the sysop gave or took included.
int16_t MinutesLeft(DoorKit& kit);
// Draws before + MinutesLeft + after centred on row in fg on bg, and keeps it so: whenever the
// kit waits for a key and the minutes left are no longer the ones it shows (a minute gone, one
// the sysop gave or took), it is drawn again there, the cursor and the colour put back as they
// were. ClearScreen takes it away.
void ShowMinutesLeftAt(DoorKit& kit, int16_t row, int16_t fg, int16_t bg, std::string_view before,
                       std::string_view after);
// The kept minutes text drawn again if its minutes are no longer the minutes left (the waits).
void RefreshMinutesLeft(DoorKit& kit);
void StopClock(DoorKit& kit);
void ResumeClock(DoorKit& kit);
// Sets the limit so that m minutes remain from now.
void SetTimeLeft(DoorKit& kit, int16_t m);
void ResetIdleTimer(DoorKit& kit);
// Ends the call for lack of time; never returns.
[[noreturn]] void TimeExpired(DoorKit& kit);

}  // namespace doorkit
