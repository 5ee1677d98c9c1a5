// The sysop's view of a headless node: a door whose caller is on a DOOR32.SYS socket and which has
// no console is watched with "espqorv WATCH" from other terminals (pseudo-terminals here) of the
// same game directory: the listing, the local screen cell for cell, the sysop's keys, several
// watchers, a watcher of another user, watchers and doors that are killed.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "doorkit/platform/cp437.h"

namespace {

using qvtest::CallerKind;
using qvtest::DoorProcess;
using qvtest::ScreenOracle;
using namespace std::chrono_literals;

constexpr std::string_view kF10 = "\x1b[21~";
constexpr std::string_view kF2 = "\x1bOQ";
constexpr std::string_view kAltEquals = "\x1b=";
constexpr std::string_view kDetach = "\x1d";
constexpr std::string_view kChatBanner = "THE SYSOP WISHES TO CHAT WITH YOU A MOMENT";
constexpr std::string_view kWatchingOnly = "Watching only: another watcher holds the keyboard.";
constexpr int kNobody = 65534;

// A node as a BBS starts it for a caller on a telnet socket, headless.
void StartNode(DoorProcess& node, const std::string& installed = "", const std::string& dropDir = "") {
  const std::string drop = dropDir.empty() ? node.Dir().PathOf("DOOR32.SYS") : dropDir + "/DOOR32.SYS";
  if (dropDir.empty()) node.Dir().WriteFile("DOOR32.SYS", e2e::Door32Sys("Eva Sanz", 6));
  node.Start({.args = {drop},
              .installed = installed,
              .caller = CallerKind::kTcp,
              .socketDescriptor = 6,
              .console = false});
}

// "espqorv WATCH [node]" on a terminal of its own, in the node's game directory.
void StartWatch(DoorProcess& watcher, const DoorProcess& node, std::vector<std::string> args = {"1"},
                int asUser = -1) {
  args.insert(args.begin(), "WATCH");
  watcher.Start({.args = std::move(args),
                 .installed = node.ProgramPath(),
                 .asUser = asUser,
                 .caller = CallerKind::kNone});
}

std::string NodeDirOf(const DoorProcess& node) { return node.Dir().PathOf("nodes"); }

bool MinutesShown(const ScreenOracle& s, std::string_view text) {
  return s.RowText(25).substr(71, text.size()) == text;
}

// The text window as the caller sees it, and the status row as the node keeps it.
::testing::AssertionResult ShowsTheNodesScreen(DoorProcess& watcher, DoorProcess& node) {
  return watcher.WaitForConsole(
      [&](const ScreenOracle& s) {
        node.Pump();
        return e2e::SameTextWindow(node.Caller(), s) && MinutesShown(s, " 45 Min. ");
      },
      qvtest::kDefaultTimeout, "the node's screen");
}

// What "espqorv WATCH" prints: the header and one line per live node.
std::string Listing(const DoorProcess& node) {
  DoorProcess lister;
  StartWatch(lister, node, {});
  lister.WaitExit();
  std::string text;
  for (int row = 1; row <= 25; ++row) text += lister.Console().RowTextTrimmed(row) + "\n";
  return text;
}

TEST(Watch, ListsAttachesChatsGivesTimeAndHangsUpWithASecondWatcherLooking) {
  DoorProcess node;
  StartNode(node);
  ASSERT_TRUE(node.WaitForCaller(e2e::kMenuTitle));
  struct stat st {};
  ASSERT_EQ(stat(node.Dir().PathOf("nodes/node1.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0077, 0u) << "owner-only socket";
  ASSERT_EQ(stat(NodeDirOf(node).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "owner-only run directory";

  const std::string listing = Listing(node);
  EXPECT_NE(listing.find("Node     Caller"), std::string::npos) << listing;
  EXPECT_NE(listing.find("1        Eva Sanz"), std::string::npos) << listing;
  EXPECT_NE(listing.find("main menu"), std::string::npos) << listing;
  EXPECT_NE(listing.find("45 min."), std::string::npos) << listing;

  DoorProcess first;
  StartWatch(first, node);
  EXPECT_TRUE(ShowsTheNodesScreen(first, node));
  EXPECT_TRUE(first.WaitForConsole("You hold the node's keyboard."));
  EXPECT_TRUE(first.WaitForConsole("[F1]=Salir")) << "the status rows too, once the notice is gone";

  DoorProcess second;
  StartWatch(second, node);
  EXPECT_TRUE(ShowsTheNodesScreen(second, node));
  // Its keys are not the node's: the minute it asks for is not given.
  second.SendConsole(kAltEquals);
  EXPECT_TRUE(second.WaitForConsole(kWatchingOnly));

  // The shell needs the node's own terminal: refused, and the caller is told nothing.
  first.SendConsole("\x1bj");
  EXPECT_TRUE(first.WaitForConsole("Alt+J: the shell opens only on the node's own terminal."));
  first.SendConsole(kAltEquals);
  for (DoorProcess* w : {&first, &second}) {
    EXPECT_TRUE(w->WaitForConsole([](const ScreenOracle& s) { return MinutesShown(s, " 46 Min. "); },
                                  qvtest::kDefaultTimeout, "a minute given"));
  }

  // F10: the chat, typed into from both ends, on every screen.
  first.SendConsole(kF10);
  EXPECT_TRUE(node.WaitForCaller(kChatBanner));
  EXPECT_TRUE(first.WaitForConsole(kChatBanner));
  first.SendConsole("hola\r");
  EXPECT_TRUE(node.WaitForCaller("hola"));
  node.SendCaller("buenas");
  EXPECT_TRUE(first.WaitForConsole("buenas"));
  EXPECT_TRUE(second.WaitForConsole("buenas"));
  EXPECT_TRUE(second.Console().Contains("hola")) << second.Console().Dump();
  first.SendConsole("\x1b");
  EXPECT_TRUE(node.WaitForCaller(e2e::kMenuTitle));
  EXPECT_TRUE(first.WaitForConsole(e2e::kMenuTitle));
  // The caller's bytes are no watcher's keys, and no watcher's key reached the caller's line as
  // the terminal's bytes.
  EXPECT_EQ(node.CallerBytes().find("\x1b[21~"), std::string::npos);
  EXPECT_EQ(node.CallerBytes().find("\x1b="), std::string::npos);
  EXPECT_EQ(node.CallerBytes().find("shelled"), std::string::npos);

  // F2 from the watcher: the caller's line is dropped and the node ends; its watchers are told.
  first.SendConsole(kF2);
  EXPECT_TRUE(first.WaitForConsole(" Hanging Up..."));
  EXPECT_TRUE(node.WaitUntil([&] { return !node.SendCaller(" "); }, 3s, "the caller's line dropped"));
  const auto status = node.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  for (DoorProcess* w : {&first, &second}) {
    const auto ended = w->WaitExit();
    EXPECT_TRUE(ended.exited && ended.code == 0) << ended.Describe();
    EXPECT_TRUE(w->Console().Contains("Node 1: The node's session has ended.")) << w->Console().Dump();
  }
  EXPECT_FALSE(node.Dir().Exists("nodes/node1.sock")) << "the socket goes with the node";
  EXPECT_EQ(Listing(node).find("Eva Sanz"), std::string::npos);
}

TEST(Watch, AWatcherOfAnotherUserIsRefusedAndLogged) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a watcher as another user";
  DoorProcess node;
  StartNode(node);
  ASSERT_TRUE(node.WaitForCaller(e2e::kMenuTitle));
  DoorProcess stranger;
  StartWatch(stranger, node, {"1"}, kNobody);
  const auto status = stranger.WaitExit();
  if (status.exited && status.code == 125) GTEST_SKIP() << "this machine lets no process become another user";
  EXPECT_TRUE(status.exited && status.code == 1) << status.Describe() << "\n" << stranger.Stderr();
  EXPECT_TRUE(stranger.Console().Contains("Refused: this node takes watchers of its own user or root only."))
      << stranger.Console().Dump() << stranger.Stderr();
  EXPECT_FALSE(stranger.Console().Contains("Men")) << "nothing of the node's screen";
  EXPECT_NE(node.Dir().ReadFile("nodes/watch.log").find("node 1: refused a watcher of user 65534"),
            std::string::npos)
      << node.Dir().ReadFile("nodes/watch.log");
  // The node goes on, and its own user still watches it.
  DoorProcess sysop;
  StartWatch(sysop, node);
  EXPECT_TRUE(ShowsTheNodesScreen(sysop, node));
  node.SendCaller("6");
}

TEST(Watch, AWatcherKilledLeavesTheNodeRunningAndTheKeyboardPasses) {
  DoorProcess node;
  StartNode(node);
  ASSERT_TRUE(node.WaitForCaller(e2e::kMenuTitle));
  DoorProcess first, second;
  StartWatch(first, node);
  ASSERT_TRUE(first.WaitForConsole("You hold the node's keyboard."));
  StartWatch(second, node);
  ASSERT_TRUE(second.WaitForConsole(kWatchingOnly));
  first.Kill(SIGKILL);
  first.WaitExit();
  // The keyboard goes to the one still watching, and the caller plays on.
  EXPECT_TRUE(second.WaitForConsole("You hold the node's keyboard."));
  node.SendCaller("5");
  EXPECT_TRUE(node.WaitForCaller("cualquier tecla"));
  EXPECT_TRUE(second.WaitForConsole("cualquier tecla"));
  second.SendConsole(kAltEquals);
  EXPECT_TRUE(second.WaitForConsole([](const ScreenOracle& s) { return MinutesShown(s, " 46 Min. "); },
                                    qvtest::kDefaultTimeout, "a minute given"));
  // Detaching leaves the node as it was.
  second.SendConsole(kDetach);
  const auto detached = second.WaitExit();
  EXPECT_TRUE(detached.exited && detached.code == 0) << detached.Describe();
  EXPECT_TRUE(second.Console().Contains("Detached from node 1; it goes on.")) << second.Console().Dump();
  EXPECT_TRUE(node.Running());
  node.SendCaller("x");
  EXPECT_TRUE(node.WaitForCaller(e2e::kMenuTitle));
  EXPECT_TRUE(e2e::LeaveTheMenu(node).exited);
}

// At the name prompt the node sleeps in the caller's read, its watchers watched beside it: a
// watcher that comes, types and goes, and the next one in its place (under the same descriptor
// number, as a rule), are each seen at once.
TEST(Watch, WatchersComeTypeAndGoWhileTheNamePromptWaits) {
  DoorProcess node;
  node.Dir().WriteFile("DOOR32.SYS", e2e::Door32Sys("UNKNOWN", 6));
  node.Start({.args = {node.Dir().PathOf("DOOR32.SYS")},
              .caller = CallerKind::kTcp,
              .socketDescriptor = 6,
              .console = false});
  ASSERT_TRUE(node.WaitForCaller("Escriba su nombre completo"));
  DoorProcess first;
  StartWatch(first, node);
  ASSERT_TRUE(first.WaitForConsole("You hold the node's keyboard."));
  first.SendConsole("A");
  EXPECT_TRUE(node.WaitForCaller("completo A"));
  first.SendConsole(kDetach);
  EXPECT_TRUE(first.WaitExit().exited);
  DoorProcess second;
  StartWatch(second, node);
  ASSERT_TRUE(second.WaitForConsole("You hold the node's keyboard."));
  for (const char c : std::string("na\r")) {
    second.SendConsole(std::string(1, c));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(node.WaitForCaller(e2e::kMenuTitle)) << node.Caller().Dump();
  EXPECT_TRUE(second.WaitForConsole([](const ScreenOracle& s) { return s.RowText(25).substr(1, 3) == "Ana"; },
                                    qvtest::kDefaultTimeout, "the name typed"));
  second.SendConsole(kDetach);
  EXPECT_TRUE(second.WaitExit().exited);
  EXPECT_TRUE(e2e::LeaveTheMenu(node).exited);
}

TEST(Watch, AStalledWatcherCostsTheNodeNothingAndGetsAFullPictureAfter) {
  DoorProcess node;
  StartNode(node);
  ASSERT_TRUE(node.WaitForCaller(e2e::kMenuTitle));
  DoorProcess watcher;
  StartWatch(watcher, node);
  ASSERT_TRUE(ShowsTheNodesScreen(watcher, node));
  watcher.Kill(SIGSTOP);
  // Far more screens than the watcher's socket holds, each answered at once.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(20ms);  // longer than a frame takes: each screen is sent
    node.SendCaller("5");
    ASSERT_TRUE(node.WaitForCaller("cualquier tecla", 5s));
    node.SendCaller("x");
    ASSERT_TRUE(node.WaitForCaller(e2e::kMenuTitle, 5s));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  watcher.Kill(SIGCONT);
  EXPECT_TRUE(ShowsTheNodesScreen(watcher, node));
  // F1 from the watcher: back to the BBS, the line kept; the watcher saw the last status message.
  watcher.SendConsole("\x1bOP");
  const auto status = node.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  EXPECT_TRUE(node.SendCaller(" ")) << "the line is the BBS's again";
  EXPECT_TRUE(watcher.WaitExit().exited);
  EXPECT_NE(watcher.ConsoleBytes().find("Returning"), std::string::npos) << "drawn before the end";
}

TEST(Watch, ADoorKilledLeavesASocketThatTheNextDoorOfTheNodeReplaces) {
  DoorProcess first;
  StartNode(first);
  ASSERT_TRUE(first.WaitForCaller(e2e::kMenuTitle));
  first.Kill(SIGKILL);
  first.WaitExit();
  ASSERT_TRUE(first.Dir().Exists("nodes/node1.sock")) << "left behind";
  EXPECT_EQ(Listing(first).find("Eva Sanz"), std::string::npos) << "never taken for a live node";
  DoorProcess none;
  StartWatch(none, first);
  const auto refused = none.WaitExit();
  EXPECT_EQ(refused.code, 1) << refused.Describe();
  EXPECT_NE(none.Stderr().find("node 1 is not running"), std::string::npos) << none.Stderr();

  ASSERT_TRUE(first.Dir().Exists("nodes/node1.sock")) << "still there for the next door of the node";

  DoorProcess next;
  StartNode(next, first.ProgramPath(), first.Dir().Path());
  ASSERT_TRUE(next.WaitForCaller(e2e::kMenuTitle));
  EXPECT_NE(Listing(first).find("1        Eva Sanz"), std::string::npos);
  DoorProcess watcher;
  StartWatch(watcher, next);
  EXPECT_TRUE(ShowsTheNodesScreen(watcher, next));
  watcher.SendConsole(kDetach);
  watcher.WaitExit();
  EXPECT_TRUE(e2e::LeaveTheMenu(next).exited);
}

}  // namespace
