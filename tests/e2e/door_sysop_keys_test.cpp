// The sysop's hands on a running door: the function keys and Alt keys typed on its console, the
// shell on the console's terminal, a caller who hangs up at other waits, and a caller who sends
// the bytes of those keys and gets nothing but typed bytes.
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "doorkit/platform/cp437.h"

namespace {

using qvtest::CallerKind;
using qvtest::DoorOptions;
using qvtest::DoorProcess;
using namespace std::chrono_literals;

// The door at its home, the main menu, waiting for the caller.
const std::string kLoading = e2e::kMenuTitle;
constexpr std::string_view kNamePrompt = "Modo local detectado. Escriba su nombre completo ";
constexpr std::string_view kReturning = "Returning to BBS...";
constexpr std::string_view kHangingUp = "Hanging Up";

bool MinutesShown(const qvtest::ScreenOracle& s, std::string_view text) {
  return s.RowText(25).substr(71, text.size()) == text;
}

::testing::AssertionResult WaitForMinutes(DoorProcess& door, std::string_view minutes) {
  return door.WaitForConsole([&](const auto& s) { return MinutesShown(s, minutes); }, qvtest::kDefaultTimeout,
                             minutes);
}

// A remote caller on a socket pair (standard input/output) with a console on a pty.
void StartRemote(DoorProcess& door, std::string_view name = "Eva Sanz",
                 std::vector<std::pair<std::string, std::string>> env = {}) {
  door.Dir().WriteFile("DOOR.SYS", e2e::DoorSys(name, "Lugo", "45"));
  door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}, .env = std::move(env)});
}

void ExpectOrdinaryEnd(DoorProcess& door) {
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  EXPECT_TRUE(door.Console().Contains(kReturning)) << door.Console().Dump();
  EXPECT_EQ(door.ConsoleBytes().find(kHangingUp), std::string::npos) << "no hang-up";
}

// ---- keys that end the session -------------------------------------------------------------

struct EndingKey {
  const char* label;
  std::string typed;  // on the sysop's console
  bool hangsUp;
};

void PrintTo(const EndingKey& k, std::ostream* os) { *os << k.label; }

class EndingKeys : public ::testing::TestWithParam<EndingKey> {};

TEST_P(EndingKeys, EndTheSessionFromTheStartUpWait) {
  const EndingKey& k = GetParam();
  DoorProcess door;
  StartRemote(door);
  ASSERT_TRUE(door.WaitForCaller(kLoading));
  door.SendConsole(k.typed);
  if (!k.hangsUp) {
    ExpectOrdinaryEnd(door);
    return;
  }
  EXPECT_TRUE(door.WaitForConsole(" Hanging Up..."));
  // The line is dropped while the door still holds it low, before it ends.
  EXPECT_TRUE(door.WaitUntil([&] { return !door.SendCaller(" "); }, 3s, "the caller's line dropped"));
  EXPECT_TRUE(door.Running()) << "dropped by the door, not by its end";
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EndingKeys,
    ::testing::Values(EndingKey{"F1_xterm", "\x1bOP", false}, EndingKey{"F1_vt220", "\x1b[11~", false},
                      EndingKey{"F1_linux", "\x1b[[A", false}, EndingKey{"F2_xterm", "\x1bOQ", true},
                      EndingKey{"F2_vt220", "\x1b[12~", true}, EndingKey{"F2_linux", "\x1b[[B", true},
                      EndingKey{"AltH", "\x1bh", true}, EndingKey{"AltH_meta", "\xe8", true}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(SysopKeys, F2InALocalSessionOnlyShowsTheMessage) {
  DoorProcess door;
  door.Start({.caller = CallerKind::kNone});
  ASSERT_TRUE(door.WaitForConsole(kNamePrompt));
  door.SendConsole("\x1bOQ");
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  EXPECT_NE(door.ConsoleBytes().find("Hanging"), std::string::npos) << "drawn before the end";
}

// ---- keys that leave the door running ------------------------------------------------------

TEST(SysopKeys, ExitKeysOffAndTheTimeKeysLeaveTheDoorRunning) {
  DoorProcess door;
  StartRemote(door);
  ASSERT_TRUE(door.WaitForCaller(kLoading));
  ASSERT_TRUE(WaitForMinutes(door, " 45 Min. "));
  // Alt+X and Alt+R are read and dropped (the game keeps exitKeysToBbs off). The keys are handled in
  // order, so the minute that follows shows they are past.
  door.SendConsole("\x1bx\x1br\x1b=");
  EXPECT_TRUE(WaitForMinutes(door, " 46 Min. "));
  door.SendConsole("\x1b=");
  EXPECT_TRUE(WaitForMinutes(door, " 47 Min. "));
  door.SendConsole("\x1b-");
  EXPECT_TRUE(WaitForMinutes(door, " 46 Min. "));
  door.SendConsole("\x1b-");
  EXPECT_TRUE(WaitForMinutes(door, " 45 Min. "));
  EXPECT_TRUE(door.Running());
  door.SendCaller("6");
  ExpectOrdinaryEnd(door);
}

// The minutes left as "espqorv WATCH" lists them for the node.
std::string ListedMinutes(const DoorProcess& node) {
  DoorProcess lister;
  lister.Start({.args = {"WATCH"}, .installed = node.ProgramPath(), .caller = CallerKind::kNone});
  lister.WaitExit();
  for (int row = 1; row <= 25; ++row) {
    const std::string line = lister.Console().RowTextTrimmed(row);
    const std::size_t at = line.find(" min.");
    if (line.find("Eva Sanz") != std::string::npos && at != std::string::npos) {
      const std::size_t from = line.find_last_of(' ', at - 1) + 1;
      return line.substr(from, at - from);
    }
  }
  return "none";
}

TEST(SysopKeys, AMinuteGivenInTheFirstMinuteShowsAtOnceOnTheMenuTheStatusRowAndTheWatchList) {
  DoorProcess door;
  StartRemote(door);
  ASSERT_TRUE(door.WaitForCaller(" Tiempo que le queda en línea: 45  "_cp));
  ASSERT_TRUE(WaitForMinutes(door, " 45 Min. "));
  door.SendConsole("\x1b=");
  // The menu that waits for the caller shows the minute without being drawn anew.
  EXPECT_TRUE(door.WaitForCaller(" Tiempo que le queda en línea: 46  "_cp));
  EXPECT_TRUE(WaitForMinutes(door, " 46 Min. "));
  EXPECT_EQ(ListedMinutes(door), "46");
  // And when it is drawn anew (a choice and back), it still does.
  door.SendCaller("4");
  ASSERT_TRUE(door.WaitForCaller("More Y/n? "));
  door.SendCaller("n");
  ASSERT_TRUE(door.WaitForCaller("Déle a cualquier tecla para sequir"_cp));
  door.SendCaller("x");
  EXPECT_TRUE(door.WaitForCaller(" Tiempo que le queda en línea: 46  "_cp));
  EXPECT_TRUE(door.Caller().Contains(e2e::kMenuTitle));
  door.SendCaller("6");
  ExpectOrdinaryEnd(door);
}

// ---- the shell -----------------------------------------------------------------------------

const std::vector<std::pair<std::string, std::string>> kShellEnv = {{"SHELL", "/bin/sh"}, {"PS1", "qv$ "}};

// DOS shell with the caller on standard input/output (the console is a terminal of no session,
// named by DOORKIT_CONSOLE) and on a DOOR32.SYS socket (the console is the door's own terminal).
class Shell : public ::testing::TestWithParam<CallerKind> {};

TEST_P(Shell, RunsOnTheConsoleWhileTheCallerWaitsAndTheDoorGoesOn) {
  DoorProcess door;
  if (GetParam() == CallerKind::kTcp) {
    door.Dir().WriteFile("DOOR32.SYS", e2e::Door32Sys("Eva Sanz", 6));
    door.Start({.args = {door.Dir().PathOf("DOOR32.SYS")},
                .env = kShellEnv,
                .caller = CallerKind::kTcp,
                .socketDescriptor = 6});
  } else {
    StartRemote(door, "Eva Sanz", kShellEnv);
  }
  ASSERT_TRUE(door.WaitForCaller(kLoading));
  door.SendConsole("\x1bj");
  EXPECT_TRUE(door.WaitForCaller("The Sysop has shelled to DOS..."));
  ASSERT_TRUE(door.WaitForConsole("qv$ "));
  EXPECT_TRUE(door.Console().Contains("Type EXIT to return to door")) << door.Console().Dump();
  // An interrupt typed at the shell reaches its job, not the door.
  door.SendConsole("echo slee''ping; sleep 30\r");
  ASSERT_TRUE(door.WaitForConsole("sleeping"));
  std::this_thread::sleep_for(200ms);
  door.SendConsole("\x03");
  door.SendConsole("echo shell-was-here > marker; exit\r");
  EXPECT_TRUE(door.WaitForCaller("The Sysop has Returned from DOS, Thanks for Waiting!"));
  EXPECT_EQ(door.Dir().ReadFile("run/marker"), "shell-was-here\n");
  // The door's screen is given back whole, the notice to the caller on it as well.
  EXPECT_TRUE(door.WaitForConsole(
      [](const auto& s) {
        return s.Contains(kLoading) && s.Contains("The Sysop has Returned from DOS") && !s.Contains("qv$");
      },
      qvtest::kDefaultTimeout, "the door's screen"));
  EXPECT_TRUE(door.Running());
  door.SendCaller("6");  // back to the BBS
  ExpectOrdinaryEnd(door);
  EXPECT_EQ(door.ConsoleBytes().find("No Carrier"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Callers, Shell, ::testing::Values(CallerKind::kSocketPair, CallerKind::kTcp),
                         [](const auto& p) {
                           return std::string(p.param == CallerKind::kTcp ? "Door32Socket" : "Stdio");
                         });

// ---- the carrier at other waits ------------------------------------------------------------

void ExpectCarrierEnding(DoorProcess& door) {
  EXPECT_TRUE(door.WaitForConsole("No Carrier, Communication Lost."));
  const auto status = door.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  EXPECT_EQ(door.ConsoleBytes().find(kHangingUp), std::string::npos) << "no hang-up is done";
}

TEST(Carrier, LostAtTheNamePromptEndsTheSession) {
  DoorProcess door;
  StartRemote(door, "UNKNOWN");
  ASSERT_TRUE(door.WaitForCaller(kNamePrompt));
  door.CloseCaller();
  ExpectCarrierEnding(door);
}

TEST(Carrier, LostDuringTheShellEndsTheSessionOnceTheSysopReturns) {
  DoorProcess door;
  StartRemote(door, "Eva Sanz", kShellEnv);
  ASSERT_TRUE(door.WaitForCaller(kLoading));
  door.SendConsole("\x1bj");
  ASSERT_TRUE(door.WaitForConsole("qv$ "));
  door.CloseCaller();
  door.SendConsole("exit\r");
  ExpectCarrierEnding(door);
}

// ---- the name prompt, asleep in the caller's read ---------------------------------------------

// The name field sleeps in a read of the caller's socket; the sysop's keys, a signal and the
// caller's own keys still come through it at once, whichever kind of socket the caller is on.
struct NamePromptWake {
  const char* label;
  CallerKind caller;
  const char* by;  // "console": the sysop types the name; "caller": the caller does; "signal": SIGTERM
};

void PrintTo(const NamePromptWake& w, std::ostream* os) { *os << w.label; }

class NamePromptWakes : public ::testing::TestWithParam<NamePromptWake> {};

TEST_P(NamePromptWakes, ForTheConsoleTheCallerAndASignal) {
  const NamePromptWake& w = GetParam();
  DoorProcess door;
  if (w.caller == CallerKind::kTcp) {
    door.Dir().WriteFile("DOOR32.SYS", e2e::Door32Sys("UNKNOWN", 6));
    door.Start(
        {.args = {door.Dir().PathOf("DOOR32.SYS")}, .caller = CallerKind::kTcp, .socketDescriptor = 6});
  } else {
    StartRemote(door, "UNKNOWN");
  }
  ASSERT_TRUE(door.WaitForCaller("Escriba su nombre completo"));
  // A moment in the wait: the read has begun before anything comes.
  std::this_thread::sleep_for(100ms);
  const std::string by = w.by;
  if (by == "signal") {
    door.Kill(SIGTERM);
    EXPECT_TRUE(door.WaitForConsole("No Carrier, Communication Lost.", 3s));
    const auto status = door.WaitExit(5s);
    EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
    return;
  }
  // Each key of the name in its own piece, as it is typed.
  for (const char c : std::string("Ana\r")) {
    if (by == "console") {
      door.SendConsole(std::string(1, c));
    } else {
      door.SendCaller(std::string(1, c));
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(door.WaitForCaller(kLoading)) << door.Caller().Dump();
  const std::string status = std::string("Ana de aquí"_cp);
  EXPECT_TRUE(
      door.WaitForConsole([&](const auto& s) { return s.RowText(25).substr(1, status.size()) == status; },
                          qvtest::kDefaultTimeout, status));
  door.CloseCaller();
  ExpectOrdinaryEnd(door);
}

INSTANTIATE_TEST_SUITE_P(
    Wakes, NamePromptWakes,
    ::testing::Values(NamePromptWake{"ConsoleOnSocketPair", CallerKind::kSocketPair, "console"},
                      NamePromptWake{"ConsoleOnTcp", CallerKind::kTcp, "console"},
                      NamePromptWake{"CallerOnTcp", CallerKind::kTcp, "caller"},
                      NamePromptWake{"SignalOnSocketPair", CallerKind::kSocketPair, "signal"},
                      NamePromptWake{"SignalOnTcp", CallerKind::kTcp, "signal"}),
    [](const auto& wake) { return std::string(wake.param.label); });

// ---- the caller's bytes are only bytes -----------------------------------------------------

struct CallerBytes {
  const char* label;
  std::string sent;
  std::string name;  // what the name field makes of "Ana" + sent, title-cased
};

void PrintTo(const CallerBytes& c, std::ostream* os) { *os << c.label; }

class CallerSends : public ::testing::TestWithParam<CallerBytes> {};

// At the name prompt a sequence is dropped whole and the other bytes land in the typed name (NUL
// is dropped); at the start-up wait they are keys like any other.
TEST_P(CallerSends, TheBytesOfSysopKeysAndGetsOnlyTypedInput) {
  const CallerBytes& c = GetParam();
  DoorProcess door;
  StartRemote(door, "UNKNOWN", kShellEnv);
  ASSERT_TRUE(door.WaitForCaller(kNamePrompt));
  door.SendCaller("Ana" + c.sent + "\r");
  const std::string status = c.name + std::string(" de aquí"_cp);
  EXPECT_TRUE(
      door.WaitForConsole([&](const auto& s) { return s.RowText(25).substr(1, status.size()) == status; },
                          qvtest::kDefaultTimeout, status));
  // At the menu the same bytes are keys of the caller's, no more: the door goes on.
  ASSERT_TRUE(door.WaitForCaller(kLoading));
  door.SendCaller(c.sent);
  EXPECT_FALSE(door.WaitUntil([&] { return !door.Running(); }, 300ms, "the end"));
  // Whatever those keys chose at the menu (a digit in them is a choice), the caller leaves by
  // hanging up: the door ends as for any lost carrier, with no hang-up and no shell.
  door.CloseCaller();
  ExpectOrdinaryEnd(door);
  EXPECT_EQ(door.ConsoleBytes().find("Sysop DOS Shell"), std::string::npos);
  EXPECT_EQ(door.CallerBytes().find("shelled to DOS"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CallerSends,
    ::testing::Values(CallerBytes{"F1_xterm", "\x1bOP", "Ana"}, CallerBytes{"F1_vt220", "\x1b[11~", "Ana"},
                      CallerBytes{"F1_linux", "\x1b[[A", "Ana"}, CallerBytes{"F2_xterm", "\x1bOQ", "Ana"},
                      CallerBytes{"F2_vt220", "\x1b[12~", "Ana"}, CallerBytes{"F2_linux", "\x1b[[B", "Ana"},
                      CallerBytes{"F10_xterm", "\x1b[21~", "Ana"}, CallerBytes{"AltJ", "\x1bj", "Ana"},
                      CallerBytes{"AltH", "\x1bh", "Ana"}, CallerBytes{"AltX", "\x1bx", "Ana"},
                      CallerBytes{"AltJ_meta", "\xea", "Ana\xea"},
                      CallerBytes{"AltH_meta", "\xe8", "Ana\xe8"},
                      CallerBytes{"AltX_meta", "\xf8", "Ana\xf8"},
                      CallerBytes{"NUL_F1", std::string("\0;", 2), "Ana;"},
                      CallerBytes{"NUL_F2", std::string("\0<", 2), "Ana<"},
                      CallerBytes{"NUL_F10", std::string("\0D", 2), "Anad"},
                      CallerBytes{"NUL_AltJ", std::string("\0$", 2), "Ana$"},
                      CallerBytes{"NUL_AltH", std::string("\0#", 2), "Ana#"},
                      CallerBytes{"NUL_AltX", std::string("\0-", 2), "Ana-"}),
    [](const auto& p) { return std::string(p.param.label); });

}  // namespace
