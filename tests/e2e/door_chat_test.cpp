// The game's sysop chat as the caller and the sysop meet it at the menu: F10 on the console opens
// the shared chat, both sides type into it in alternating colours, and ESC brings the menu back
// with its turns counted afresh from the score file.
#include <gtest/gtest.h>

#include <string>

#include "door_fixture.h"
#include "doorkit/platform/cp437.h"

namespace {

using qvtest::DoorProcess;
using namespace std::chrono_literals;

const std::string kBanner = "THE SYSOP WISHES TO CHAT WITH YOU A MOMENT     {ESC} to Exit Chat";
const std::string kF10 = "\x1b[21~";

std::string Scores(int usedToday) {
  return std::string("\"Last Month\",0,0,0,\"Nadie aún\"\r\n\"All Time\",0,0,0,\"Nadie aún\"\r\n"_cp) +
         "\"Eva Sanz\",500," + std::to_string(usedToday) + "," + std::to_string(usedToday + 20) +
         ",\"12-10-2026\"\r\n";
}

TEST(DoorChat, F10AtTheMenuChatsInAlternatingColoursAndEscRedrawsTheMenuWithFreshCounts) {
  DoorProcess door;
  door.Dir().WriteFile("espqorv.cfg", "\"Test BBS\"\r\n\"\"\r\n0\r\n\"\"\r\n\"\"\r\n3\r\n5\r\n");
  door.Dir().WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
  door.Dir().WriteFile("qqorv.sco", Scores(1));
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys("Eva Sanz", "Lugo", "60"));
  door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}, .fakeTime = "@2026-12-10 12:00:00"});
  ASSERT_TRUE(door.WaitForCaller(std::string("Tiene 2 turnos más hoy"_cp)));

  door.SendConsole(kF10);
  ASSERT_TRUE(door.WaitForCaller(kBanner));
  EXPECT_TRUE(door.WaitForConsole(kBanner));
  // Another node plays a game for the same caller meanwhile: the menu after the chat knows it.
  door.Dir().WriteFile("qqorv.sco", Scores(2));

  door.SendCaller("hola\r");
  ASSERT_TRUE(door.WaitForCaller("hola"));
  door.SendConsole("que tal\r");
  ASSERT_TRUE(door.WaitForCaller("que tal"));
  door.SendCaller("bien");
  ASSERT_TRUE(door.WaitForCaller("bien"));
  ASSERT_TRUE(door.WaitForConsole("bien"));
  for (auto* screen : {&door.Caller(), &door.Console()}) {
    const auto hola = screen->Find("hola");
    const auto queTal = screen->Find("que tal");
    const auto bien = screen->Find("bien");
    ASSERT_TRUE(hola && queTal && bien) << screen->Dump();
    EXPECT_EQ(screen->Cell(hola->row, hola->column).attr, 12) << "the first line is light red";
    EXPECT_EQ(screen->Cell(queTal->row, queTal->column).attr, 14) << "the second is yellow";
    EXPECT_EQ(screen->Cell(bien->row, bien->column).attr, 12) << "and the third light red again";
    EXPECT_EQ(queTal->row, hola->row + 1);
  }

  door.SendConsole("\x1b");
  EXPECT_TRUE(door.WaitForCaller(
      [](const qvtest::ScreenOracle& s) {
        return s.Contains(e2e::kMenuTitle) && s.Contains(std::string("Tiene 1 turnos más hoy"_cp)) &&
               !s.Contains("THE SYSOP");
      },
      10s, "the menu redrawn with fresh counts"));

  // The key is re-armed: a second chat opens and closes the same way.
  door.SendConsole(kF10);
  ASSERT_TRUE(door.WaitForCaller(kBanner));
  door.SendCaller("\x1b");
  EXPECT_TRUE(door.WaitForCaller(e2e::kMenuTitle));
  door.SendCaller("6");
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  EXPECT_EQ(e2e::Utf8OnTheLine(door.CallerBytes()), std::string::npos) << "the chat is code page 437";
}

}  // namespace
