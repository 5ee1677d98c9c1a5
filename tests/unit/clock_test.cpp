#include "doorkit/clock.h"

#include <gtest/gtest.h>

#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/status_rows.h"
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
