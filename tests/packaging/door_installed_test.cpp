// A whole session played from a game directory laid out from an installed tree (cmake --install
// in ctest, the Debian package in CI): the caller on a DOOR32.SYS socket reaches the menu, plays
// a puzzle to its score card, and leaves; the score file and the bulletins are written there.
// The directory is QV_INSTALLED_GAMEDIR; without it there is nothing to test.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/door_process.h"
#include "tests/support/game_steps.h"

namespace {

using namespace std::chrono_literals;

TEST(InstalledGame, ASessionEndToEndFromTheLaidOutDirectory) {
  const char* dir = std::getenv("QV_INSTALLED_GAMEDIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "QV_INSTALLED_GAMEDIR is not set";
  const std::string gamedir = dir;

  qvtest::DoorProcess door;
  door.Dir().WriteFile(
      "node1/door32.sys",
      "2\r\n5\r\n38400\r\nQuorvel Test BBS\r\n7\r\nLuis Vega\r\nluis\r\n100\r\n45\r\n1\r\n1\r\n");
  door.Start({.args = {door.Dir().PathOf("node1/door32.sys")},
              .installed = gamedir + "/espqorv",
              .caller = qvtest::CallerKind::kTcp,
              .socketDescriptor = 5});
  ASSERT_TRUE(door.WaitForCaller(qvtest::kMenuTitle, 20s));
  ASSERT_TRUE(qvtest::PlayOneGame(door));
  door.SendCaller("6");
  for (int i = 0; i < 10 && door.Running(); ++i) {
    (void)door.WaitUntil([&] { return !door.Running(); }, 500ms, "the end");
    door.SendCaller("x");
  }
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();

  std::ifstream scores(gamedir + "/qqorv.sco", std::ios::binary);
  const std::string sco((std::istreambuf_iterator<char>(scores)), std::istreambuf_iterator<char>());
  EXPECT_NE(sco.find("Luis Vega"), std::string::npos) << sco;
  EXPECT_TRUE(std::ifstream(gamedir + "/ESPQQ1.ANS").good());
}

}  // namespace
