// What the caller receives, read through a terminal emulator, is what the sysop's local screen
// shows; and the caller's line carries bytes, never telnet commands, as keys.
#include <gtest/gtest.h>

#include "door_fixture.h"
#include "doorkit/platform/cp437.h"

namespace {

using qvtest::CallerKind;
using qvtest::DoorOptions;
using qvtest::DoorProcess;

constexpr std::string_view kPrompt = "Modo local detectado. Escriba su nombre completo ";

// The name prompt, a name typed with an accented letter and a correction, the loading notice:
// both screens must agree at each step.
void TypeNameAndCompare(DoorProcess& door) {
  ASSERT_TRUE(door.WaitForCaller(kPrompt));
  ASSERT_TRUE(door.WaitForConsole(kPrompt));
  EXPECT_TRUE(e2e::SameTextWindow(door.Caller(), door.Console()));
  const auto at = door.Caller().Find(kPrompt);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->row, 12);
  // The field: 17 cells of yellow on red right after the prompt, the cursor at its start.
  for (int c = 0; c < 17; ++c) EXPECT_EQ(door.Caller().Cell(12, 50 + c).attr, 0x4E) << c;
  EXPECT_EQ(door.Caller().Cursor(), (qvtest::ScreenPos{12, 50}));

  door.SendCaller(std::string("mAR\xA1"
                              "a josx\b") +
                  std::string("é"_cp));
  ASSERT_TRUE(
      door.WaitForCaller(std::string("mAR\xA1"
                                     "a jos\x82")));
  ASSERT_TRUE(
      door.WaitForConsole(std::string("mAR\xA1"
                                      "a jos\x82")));
  EXPECT_TRUE(e2e::SameTextWindow(door.Caller(), door.Console()));

  door.SendCaller("\r");
  ASSERT_TRUE(
      door.WaitForConsole(std::string("Mar\xA1"
                                      "a Jos\x82 de aqu\xA1")));
  // The menu, drawn whole on both screens (its cursor rests on the bar's "<").
  ASSERT_TRUE(door.WaitForCaller([](const qvtest::ScreenOracle& s) {
    return s.Contains(e2e::kMenuTitle) && s.Contains("Tiempo que le queda") && s.Cursor().row == 12;
  }));
  ASSERT_TRUE(door.WaitForConsole([](const qvtest::ScreenOracle& s) {
    return s.Contains(e2e::kMenuTitle) && s.Contains("Tiempo que le queda") && s.Cursor().row == 12;
  }));
  EXPECT_TRUE(e2e::SameTextWindow(door.Caller(), door.Console()));
  // The status rows are the sysop's alone: black on cyan, rows 24 and 25.
  EXPECT_TRUE(e2e::RunHasAttribute(door.Console(),
                                   std::string("Mar\xA1"
                                               "a Jos\x82 de aqu\xA1"),
                                   48));
  EXPECT_TRUE(e2e::RunHasAttribute(door.Console(), " Quorvel 2.2 Edicíon Español"_cp, 48));
  EXPECT_FALSE(door.Caller().Contains("Quorvel 2.2"));
  EXPECT_FALSE(door.Caller().Contains("de aqu"));
}

TEST(DoorScreens, CallerOnAStdioSocketPairSeesWhatTheSysopSees) {
  DoorProcess door;
  door.Dir().WriteFile("door.sys", e2e::DoorSys("UNKNOWN"));
  door.Start({.args = {door.Dir().PathOf("door.sys")}});
  TypeNameAndCompare(door);
  door.SendCaller("6");
  EXPECT_EQ(door.WaitExit().code, 0);
}

TEST(DoorScreens, CallerOnADoor32TelnetSocketSeesWhatTheSysopSees) {
  DoorProcess door;
  door.Dir().WriteFile("DOOR32.SYS", e2e::Door32Sys("Unknown", 5));
  door.Start({.args = {door.Dir().PathOf("DOOR32.SYS")}, .caller = CallerKind::kTcp, .socketDescriptor = 5});
  TypeNameAndCompare(door);
  EXPECT_TRUE(door.WaitForConsole("38400 Baud"));
  EXPECT_FALSE(door.Console().Contains("(Fossil)"));  // a socket of our own is no BBS driver
  door.SendCaller("6");
  EXPECT_EQ(door.WaitExit().code, 0);
}

TEST(DoorScreens, AnAvatarCallerSeesWhatTheSysopSees) {
  DoorProcess door;
  door.Dir().WriteFile("DOOR32.SYS", e2e::Door32Sys("Unknown", 5, "45", "2"));
  door.Start({.args = {door.Dir().PathOf("DOOR32.SYS")}, .caller = CallerKind::kTcp, .socketDescriptor = 5});
  TypeNameAndCompare(door);
  // The caller got AVATAR, not ANSI: the goto command, and no CSI but the field's cursor-back.
  EXPECT_NE(door.CallerBytes().find("\x16\x08\x0c\x01"), std::string::npos);
  EXPECT_EQ(door.CallerBytes().find("\x1b["), door.CallerBytes().find("\x1b[17D"));
  door.SendCaller("6");
  EXPECT_EQ(door.WaitExit().code, 0);
}

TEST(DoorScreens, TelnetCommandsAreNeverKeysAndAnIacSentIsDoubled) {
  DoorProcess door;
  door.Dir().WriteFile("DOOR32.SYS", e2e::Door32Sys("Unknown", 7));
  door.Start({.args = {door.Dir().PathOf("DOOR32.SYS")}, .caller = CallerKind::kTcp, .socketDescriptor = 7});
  ASSERT_TRUE(door.WaitForCaller(kPrompt));
  // Negotiation of every kind, a subnegotiation (window size 80 × 25), a typed 0xFF (IAC IAC),
  // and CR NUL as Enter.
  door.SendCaller(
      std::string("\xff\xfd\x01\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0\xff\xfe\x00"
                  "An\xff\xfc\x18"
                  "a\xff\xff\xff\xf1\r\x00",
                  30));
  ASSERT_TRUE(door.WaitForConsole("Ana\xff de aqu\xa1"));
  // The door echoed the 0xFF it received as IAC IAC.
  EXPECT_TRUE(door.WaitUntil([&] { return door.CallerBytes().find("a\xff\xff") != std::string::npos; },
                             qvtest::kDefaultTimeout, "the echo of 0xFF as IAC IAC"));
  EXPECT_TRUE(door.Running());
  door.SendCaller("6");
  EXPECT_EQ(door.WaitExit().code, 0);
}

}  // namespace
