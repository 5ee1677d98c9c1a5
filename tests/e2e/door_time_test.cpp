// The call's endings that come with time or with the line, with the door's clock sped up by
// faketime: the minutes on the status row, the two-minute warning, the time limit (also across
// midnight), the inactivity limit, and a caller who hangs up.
#include <gtest/gtest.h>

#include "door_fixture.h"

namespace {

using qvtest::DoorOptions;
using qvtest::DoorProcess;
using namespace std::chrono_literals;

std::size_t Count(const std::string& haystack, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

bool MinutesShown(const qvtest::ScreenOracle& s, std::string_view text) {
  return s.RowText(25).substr(71, text.size()) == text;
}

void RunOutTheClock(const char* fakeTime) {
  DoorProcess door;
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "3"));
  DoorOptions options{.args = {door.Dir().PathOf("DOOR.SYS")}, .fakeTime = fakeTime};
  door.Start(options);
  // The minutes count down on the status row, one by one.
  for (const char* minutes : {" 3 Min. ", " 2 Min. ", " 1 Min. "}) {
    EXPECT_TRUE(door.WaitForConsole([&](const auto& s) { return MinutesShown(s, minutes); }, 30s, minutes));
  }
  EXPECT_TRUE(door.WaitForCaller("**** Time Limit Exceeded. Call Back Tomorrow ****", 30s));
  EXPECT_TRUE(door.WaitForConsole(" Hanging Up...", 30s));
  const auto status = door.WaitExit(30s);
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  const std::string& sent = door.CallerBytes();
  EXPECT_EQ(Count(sent, "**** Warning: Less than 2 minutes remaining this call."), 1u);
  EXPECT_LT(sent.find("Less than 2 minutes"), sent.find("Time Limit Exceeded"));
  EXPECT_EQ(door.Console().RowText(24).substr(69, 10), "Exceeded  ");
}

TEST(DoorTime, TheCallEndsWhenItsMinutesAreUsed) { RunOutTheClock("@2026-12-22 15:00:00 x30"); }

TEST(DoorTime, ACallAcrossMidnightCountsOn) { RunOutTheClock("@2026-12-31 23:59:10 x30"); }

TEST(DoorTime, AnIdleCallerIsWarnedThenHungUp) {
  DoorProcess door;
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "60"));
  door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}, .fakeTime = "@2026-12-22 15:00:00 x60"});
  EXPECT_TRUE(door.WaitForCaller("**** Warning - User inactivity timeout in 30 seconds.", 30s));
  EXPECT_TRUE(door.WaitForCaller("**** User inactivity timeout, Hanging Up...", 30s));
  EXPECT_TRUE(door.WaitForConsole(" Hanging Up...", 30s));
  const auto status = door.WaitExit(30s);
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  EXPECT_EQ(Count(door.CallerBytes(), "User inactivity timeout in 30 seconds"), 1u);
}

TEST(DoorCarrier, ACallerWhoHangsUpEndsTheSessionAtOnce) {
  DoorProcess door;
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "60"));
  door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}});
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  door.CloseCaller();
  // At once: the status message for a second, then the end, not an inactivity time-out.
  EXPECT_TRUE(door.WaitForConsole("No Carrier, Communication Lost.", 3s));
  const auto status = door.WaitExit(5s);
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  EXPECT_FALSE(door.Console().Contains("Hanging Up")) << "no hang-up is done";
}

TEST(DoorCarrier, ACallerOnATelnetSocketWhoHangsUpEndsTheSessionToo) {
  DoorProcess door;
  door.Dir().WriteFile("DOOR32.SYS", e2e::Door32Sys("Eva Sanz", 6));
  door.Start(
      {.args = {door.Dir().PathOf("DOOR32.SYS")}, .caller = qvtest::CallerKind::kTcp, .socketDescriptor = 6});
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  door.CloseCaller();
  EXPECT_TRUE(door.WaitForConsole("No Carrier, Communication Lost.", 3s));
  const auto status = door.WaitExit(5s);
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

TEST(DoorSignals, SigtermEndsTheSessionAsALostCarrierDoes) {
  DoorProcess door;
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "60"));
  door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}});
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  door.Kill(SIGTERM);
  EXPECT_TRUE(door.WaitForConsole("No Carrier, Communication Lost.", 3s));
  const auto status = door.WaitExit(5s);
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

}  // namespace
