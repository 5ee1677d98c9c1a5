// The sysop's log, espqorv.log in the game directory: what a node without a terminal leaves
// behind of each session and of each fault its caller was told of.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "doorkit/platform/cp437.h"

namespace {

using qvtest::DoorProcess;
using namespace std::chrono_literals;

const std::string kFakeNow = "@2026-12-10 12:00:00";

std::string Log(const DoorProcess& door) { return door.Dir().ReadFile("espqorv.log"); }

::testing::AssertionResult Logged(const DoorProcess& door, const std::string& text) {
  const std::string log = Log(door);
  if (log.find(text) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no \"" << text << "\" in espqorv.log:\n" << log;
}

void StartOn(DoorProcess& door, const std::string& drop, qvtest::DoorOptions options = {}) {
  door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
  door.Dir().WriteFile("DOOR.SYS", drop);
  options.args = {door.Dir().PathOf("DOOR.SYS")};
  options.fakeTime = kFakeNow;
  door.Start(options);
}

TEST(NodeLog, ASessionLogsItsStartAndItsEnd) {
  DoorProcess door;
  StartOn(door, e2e::DoorSys("Eva Sanz"));
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  EXPECT_TRUE(e2e::LeaveTheMenu(door).exited);
  EXPECT_TRUE(Logged(door, "2026-12-10 12:00:"));
  EXPECT_TRUE(Logged(door, "] start: caller \"Eva Sanz\", drop file " + door.Dir().PathOf("DOOR.SYS") +
                               ", connection standard input/output, character set cp437\n"));
  EXPECT_TRUE(Logged(door, "] end: returned to the BBS, 0 minutes used\n"));
}

TEST(NodeLog, ALostCarrierEndsTheSessionsLines) {
  DoorProcess door;
  StartOn(door, e2e::DoorSys("Eva Sanz"));
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  door.CloseCaller();
  EXPECT_TRUE(door.WaitExit(5s).exited);
  EXPECT_TRUE(Logged(door, "] end: carrier lost, 0 minutes used\n"));
}

TEST(NodeLog, AMissingDropFileIsLoggedWithItsPath) {
  DoorProcess door;
  door.Start({.args = {door.Dir().PathOf("node7/DOOR.SYS")}});
  EXPECT_TRUE(door.WaitExit().exited);
  EXPECT_TRUE(Logged(door, "] fault: drop file " + door.Dir().PathOf("node7/DOOR.SYS") + ": not found\n"));
}

TEST(NodeLog, ABadConfigurationIsLoggedWithItsPathAndTheCallerToldItsName) {
  DoorProcess door;
  door.Dir().WriteFile("espqorv.cfg", "\"Test BBS\"\r\n\"\"\r\n0\r\n");
  StartOn(door, e2e::DoorSys("Eva Sanz"));
  ASSERT_TRUE(door.WaitForCaller("Quorvel no puede usar sus ficheros:"_cp));
  EXPECT_TRUE(door.WaitForCaller("espqorv.cfg tiene 3 valores"));
  door.SendCaller("x");
  EXPECT_TRUE(door.WaitExit().exited);
  EXPECT_EQ(door.CallerBytes().find(door.Dir().Path()), std::string::npos) << "the server's path was shown";
  EXPECT_TRUE(Logged(door, "] fault: " + door.Dir().PathOf("espqorv.cfg") + " tiene 3 valores; necesita 7"));
  EXPECT_TRUE(Logged(door, "] end: ended on the fault above, 0 minutes used\n"));
}

TEST(NodeLog, AWriteTheDiskRefusesIsLoggedWithTheGameFilesPath) {
  std::string players = "\"Last Month\",0,0,0,\"Nadie a\xA3n\"\r\n\"All Time\",0,0,0,\"Nadie a\xA3n\"\r\n";
  for (int i = 0; i < 200; ++i) players += "\"Jugador " + std::to_string(i) + "\",10,1,1,\"12-09-2026\"\r\n";
  DoorProcess door;
  door.Dir().WriteFile("qqorv.sco", players);
  qvtest::DoorOptions o;
  o.fileSizeLimit = 4096;
  StartOn(door, e2e::DoorSys("Eva Sanz"), o);
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  ASSERT_TRUE(e2e::GiveUpAPuzzle(door));
  EXPECT_TRUE(door.WaitForCaller("qqorv.sco: File too large"));
  door.SendCaller("x");
  EXPECT_TRUE(door.WaitExit().exited);
  // The caller is told the game file's name: neither the temporary it was written under nor where
  // the server keeps it.
  EXPECT_EQ(door.CallerBytes().find(".tmp."), std::string::npos);
  EXPECT_EQ(door.CallerBytes().find(door.Dir().Path()), std::string::npos);
  EXPECT_TRUE(Logged(door, "] fault: " + door.Dir().PathOf("qqorv.sco") + ": File too large\n"));
}

TEST(NodeLog, AMissingInstructionsFileIsLogged) {
  DoorProcess door;
  qvtest::DoorOptions o;
  o.gameFiles.clear();  // no shipped files: the instructions are missing
  door.Dir().WriteFile("espqorv.cfg", "\"Test BBS\"\r\n\"\"\r\n0\r\n\"\"\r\n\"\"\r\n3\r\n5\r\n");
  StartOn(door, e2e::DoorSys("Eva Sanz"), o);
  ASSERT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  door.SendCaller("4");
  EXPECT_TRUE(door.WaitUntil([&] { return Log(door).find("qqorvesp.ins") != std::string::npos; }, 10s,
                             "the log's line"));
  EXPECT_TRUE(
      Logged(door, "] fault: " + door.Dir().PathOf("qqorvesp.ins") + ": missing or cannot be opened\n"));
}

}  // namespace
