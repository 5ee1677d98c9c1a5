#include "doorkit/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/status_rows.h"
#include "doorkit/sysop_keys.h"
#include "kit_fixture.h"

namespace {

using kittest::KitFixture;

std::string MinutesField(const KitFixture& f) { return f.Row(25).substr(71, 9); }

// Moves the clock so that the caller has this many seconds left (within a tick).
void LeaveSeconds(KitFixture& f, double seconds) {
  const double left = f.kit.clock.limitTicks - doorkit::ElapsedTicks(f.kit);
  const double ticks = left - seconds * 18.2;
  f.clock->AdvanceMs(static_cast<int64_t>(ticks * 86400000.0 / platform::kTicksPerDay));
}

TEST(CallClock, MinutesShownFromTheStart) {
  KitFixture f;
  f.Start();
  EXPECT_EQ(MinutesField(f), " 30 Min. ");
  EXPECT_EQ(doorkit::MinutesLeft(f.kit), 30);
  f.clock->AdvanceMs(61'000);
  doorkit::UpdateClock(f.kit, 0);
  EXPECT_EQ(MinutesField(f), " 29 Min. ");
  EXPECT_EQ(doorkit::MinutesLeft(f.kit), 29);
}

TEST(CallClock, LastSecondsShowOneMinuteAndMinusTwoEndsTheCall) {
  KitFixture f;
  f.options.warningSeconds = 0;  // no warning in the way
  f.Start();
  LeaveSeconds(f, 59);
  doorkit::UpdateClock(f.kit, 0);
  EXPECT_EQ(MinutesField(f), " 1 Min.  ");
  LeaveSeconds(f, -1);
  doorkit::UpdateClock(f.kit, 0);
  EXPECT_EQ(MinutesField(f), " 1 Min.  ");
  EXPECT_EQ(f.conn->dtrDrops, 0);
  LeaveSeconds(f, -2.2);
  EXPECT_THROW(doorkit::UpdateClock(f.kit, 0), doorkit::DoorExit);
  EXPECT_NE(f.conn->sent.find("\a\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(f.Row(24).substr(69, 10), "Exceeded  ");
  EXPECT_EQ(f.conn->dtrDrops, 1);
  EXPECT_TRUE(f.conn->closed);
}

TEST(CallClock, TwoMinuteWarningComesOnce) {
  KitFixture f;
  f.Start();
  LeaveSeconds(f, 121);
  doorkit::UpdateClock(f.kit, 0);
  EXPECT_EQ(f.conn->sent, "");
  LeaveSeconds(f, 119);
  doorkit::UpdateClock(f.kit, 0);
  const std::string warning = "\a\r\n\r\n**** Warning: Less than 2 minutes remaining this call.\r\n\r\n";
  EXPECT_EQ(f.conn->sent, warning);
  LeaveSeconds(f, 60);
  doorkit::UpdateClock(f.kit, 0);
  EXPECT_EQ(f.conn->sent, warning);
}

TEST(CallClock, NoWarningWhenItsThresholdIsZero) {
  KitFixture f;
  f.options.warningSeconds = 0;
  f.Start();
  LeaveSeconds(f, 10);
  doorkit::UpdateClock(f.kit, 0);
  EXPECT_EQ(f.conn->sent, "");
}

TEST(CallClock, ACallAcrossMidnightKeepsCounting) {
  KitFixture f({2026, 12, 31, 23, 50, 0, 0});
  f.Start();
  f.clock->AdvanceMs(15 * 60'000 + 30'000);  // 00:05:30 on the next day
  doorkit::UpdateClock(f.kit, 0);
  EXPECT_EQ(doorkit::MinutesLeft(f.kit), 15);
  EXPECT_EQ(MinutesField(f), " 15 Min. ");
  f.clock->AdvanceMs(5 * 60'000);
  EXPECT_EQ(doorkit::MinutesLeft(f.kit), 10);
}

TEST(CallClock, AZeroLimitEndsAtTheFirstRefresh) {
  KitFixture f;
  f.texts.timeLimit = "";
  EXPECT_NO_THROW(f.Start());  // the first refreshes come within the same tick
  f.clock->AdvanceMs(600);
  EXPECT_THROW(doorkit::UpdateClock(f.kit, 0), doorkit::DoorExit);
}

TEST(StatusRows, ScreenLengthDecidesTheRows) {
  struct Case {
    int16_t length;
    bool row24Text, row25;
  } cases[] = {{23, true, true}, {24, false, true}, {25, false, false}};
  for (const auto& c : cases) {
    KitFixture f;
    f.options.lastTextRow = c.length;
    f.Start();
    EXPECT_EQ(f.Row(24).substr(0, 20) == " Tolv Software, Inc.", c.row24Text) << c.length;
    EXPECT_EQ(f.Row(25).substr(1, 8) == "Ana Test", c.row25) << c.length;
    if (c.row25) {
      EXPECT_EQ(f.Row(25).substr(54, 10), "38400 Baud");
      EXPECT_EQ(f.kit.video.At(25, 1).attr, 48);
    }
  }
}

TEST(StatusRows, LocalModeShowsLocalModeAndStatusMessagesCentre) {
  KitFixture f;
  f.texts.portNumber = "0";
  f.hint.byHand = true;
  f.Start();
  EXPECT_EQ(f.Row(25).substr(54, 10), "Local Mode");
  doorkit::StatusMessage(f.kit, "No Carrier, Communication Lost.");
  EXPECT_EQ(f.Row(25), std::string(23, ' ') + "No Carrier, Communication Lost." + std::string(26, ' '));
}

TEST(StatusRows, StoppedClockShowsPaused) {
  KitFixture f;
  f.Start();
  doorkit::StopClock(f.kit);
  doorkit::UpdateClock(f.kit, 0);
  EXPECT_EQ(MinutesField(f).substr(0, 8), " Paused ");
  f.clock->AdvanceMs(10 * 60'000);
  doorkit::ResumeClock(f.kit);
  doorkit::UpdateClock(f.kit, 0);
  EXPECT_EQ(MinutesField(f), " 30 Min. ");  // the stopped time was free
}

}  // namespace

// The number in text after label, or -1.
int NumberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return -1;
  return std::atoi(text.c_str() + at + label.size());
}

TEST(CallClock, AKeptMinutesTextAgreesWithTheStatusRowAtEveryTickAMinuteGivenEarlyIncluded) {
  KitFixture f;
  f.Start();
  doorkit::ShowMinutesLeftAt(f.kit, 23, 4, 0, " Tiempo: ", "  ");
  EXPECT_EQ(NumberAfter(f.Row(23), " Tiempo: "), 30);
  f.clock->AdvanceMs(10'000);
  // Alt+= in the call's first minute: the minute goes on the limit, not on the start.
  f.console->keys = {{std::string{'\0', static_cast<char>(131)}, true}};
  doorkit::CheckSysopKeys(f.kit);
  doorkit::MoveCursor(f.kit, 12, 40);  // where the program's own output stands
  doorkit::SetColor(f.kit, 11, 1);
  const int attribute = f.kit.ansi.attribute;
  int redrawn = 0;
  for (int tick = 0; tick < 3 * 1092; ++tick) {
    doorkit::UpdateClock(f.kit, 0);
    const std::size_t sent = f.conn->sent.size();
    doorkit::RefreshMinutesLeft(f.kit);  // what every wait does after the clock
    if (f.conn->sent.size() != sent) ++redrawn;
    const int status = std::atoi(MinutesField(f).c_str());
    ASSERT_EQ(NumberAfter(f.Row(23), " Tiempo: "), status) << "tick " << tick;
    ASSERT_EQ(doorkit::MinutesLeft(f.kit), status) << "tick " << tick;
    ASSERT_EQ(f.kit.ansi.row, 12);
    ASSERT_EQ(f.kit.ansi.column, 40);
    ASSERT_EQ(f.kit.ansi.attribute, attribute);
    f.clock->AdvanceTicks(1);
  }
  EXPECT_EQ(redrawn, 4) << "31 once the key was seen, then each minute: 30, 29, 28";
  doorkit::ClearScreen(f.kit);
  f.clock->AdvanceTicks(1092);
  const std::size_t sent = f.conn->sent.size();
  doorkit::RefreshMinutesLeft(f.kit);
  EXPECT_EQ(f.conn->sent.size(), sent) << "a cleared screen keeps no minutes text";
}
