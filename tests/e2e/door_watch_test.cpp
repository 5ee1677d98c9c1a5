// The sysop's view of a headless node: a door whose caller is on a DOOR32.SYS socket and which has
// no console is watched with "espqorv WATCH" from other terminals (pseudo-terminals here) of the
// same game directory: the listing, the local screen cell for cell, the sysop's keys, several
// watchers, a watcher of another user, watchers and doors that are killed; and what stands in the
// run directory without being a node of the sysop's: a node whose texts would drive the sysop's
// terminal, an impostor of another user, a node that is stopped, connections that never speak.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/watch_protocol.h"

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

// A program in the run directory that answers like a node: it listens on nodes/<name>.sock of
// dir (holding nodes/<name>.lock), as user uid when it is not -1, and answers a listing's hello
// with listing and an attaching one with attach. It counts the bytes it is sent after the hello.
class FakeNode {
 public:
  FakeNode(const std::string& dir, const std::string& name, std::string listing, std::string attach,
           int uid = -1) {
    int ready[2], count[2];
    if (::pipe(ready) != 0 || ::pipe(count) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(count[0]);
      Serve(dir, name, listing, attach, uid, ready[1], count[1]);
    }
    ::close(ready[1]);
    ::close(count[1]);
    counts_ = count[0];
    char ok = 0;
    started_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
  }
  ~FakeNode() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(counts_);
  }
  bool Started() const { return started_; }
  // The bytes it has been sent beyond the hellos, up to now.
  long BytesAfterHello() {
    long total = 0;
    long n = 0;
    ::fcntl(counts_, F_SETFL, O_NONBLOCK);
    while (::read(counts_, &n, sizeof n) == sizeof n) total += n;
    return total;
  }
  // The bytes of one message.
  static std::string Message(doorkit::WatchType type, std::string_view payload) {
    std::string out;
    doorkit::AppendWatchMessage(out, type, payload);
    return out;
  }

 private:
  [[noreturn]] static void Serve(const std::string& dir, const std::string& name, const std::string& listing,
                                 const std::string& attach, int uid, int ready, int counts) {
    // Relative paths from inside the game directory: a user of its own reaches the run directory
    // without being let into the directories above it.
    if (::chdir(dir.c_str()) != 0) ::_exit(1);
    if (uid >= 0 && (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0))
      ::_exit(1);
    const int lock = ::open(("nodes/" + name + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = "nodes/" + name + ".sock";
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 8) != 0) ::_exit(1);
    (void)!::write(ready, "y", 1);
    for (;;) {
      const int c = ::accept(s, nullptr, nullptr);
      if (c < 0) continue;
      std::string in;
      char buf[256];
      pollfd p{c, POLLIN, 0};
      while (in.size() < 6 && ::poll(&p, 1, 2000) > 0) {
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, static_cast<std::size_t>(n));
      }
      if (in.size() >= 6) {
        const std::string& answer = in[5] == doorkit::kHelloAttach ? attach : listing;
        (void)!::write(c, answer.data(), answer.size());
      }
      long after = in.size() > 6 ? static_cast<long>(in.size() - 6) : 0;
      while (::poll(&p, 1, 200) > 0) {
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        after += n;
      }
      (void)!::write(counts, &after, sizeof after);
      ::close(c);
    }
  }

  pid_t pid_ = -1;
  int counts_ = -1;
  bool started_ = false;
};

// A connection to a socket file that does not wait; -1 when the socket takes none now.
int ConnectWithoutWaiting(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  ::close(fd);
  return -1;
}

// Whether the other end has closed the socket (what it sent before is read and passed over).
bool ClosedByPeer(int fd) {
  char buf[512];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

// "espqorv WATCH ..." of a game directory with no door of the test's running in it.
void StartWatchIn(DoorProcess& watcher, const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), "WATCH");
  watcher.Start({.args = std::move(args), .installed = program, .caller = CallerKind::kNone});
}

// Where a terminal would take bytes as a command: an escape or any other control byte but the
// line ends, and the controls of the second half of Latin-1 as UTF-8 (C2 80..9F).
std::string ControlsIn(std::string_view shown) {
  std::string found;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto b = static_cast<uint8_t>(shown[i]);
    if ((b < 0x20 && b != '\r' && b != '\n') || b == 0x7F ||
        (b == 0xC2 && i + 1 < shown.size() && static_cast<uint8_t>(shown[i + 1]) < 0xA0)) {
      found += "byte " + std::to_string(b) + " at " + std::to_string(i) + "; ";
    }
  }
  return found;
}

// A node that puts terminal commands in its texts (a title, the clipboard, a request for the
// cursor's position) has them shown as the text around them, never acted on: in the listing and
// in what an attaching watcher is told.
TEST(Watch, NothingANodeSaysReachesTheSysopsTerminalAsACommand) {
  const std::string hostile = "\x1b]0;pwned\x07\x1b]52;c;cm0gLXJm\x07\x1b[6n\x9b\x85";
  doorkit::WatchInfo info{"7" + hostile, "Eva" + hostile, "menu" + hostile, 12, 1};
  DoorProcess lister;
  lister.Dir().WriteFile("nodes/watch.log", "");
  ::chmod(lister.Dir().PathOf("nodes").c_str(), 0700);
  FakeNode fake(lister.Dir().Path(), "node7",
                FakeNode::Message(doorkit::WatchType::Info, doorkit::EncodeWatchInfo(info)),
                FakeNode::Message(doorkit::WatchType::Notice, "note" + hostile) +
                    FakeNode::Message(doorkit::WatchType::End, "bye" + hostile));
  ASSERT_TRUE(fake.Started());
  const std::string program = lister.Dir().Install(QV_ESPQORV_PATH);
  StartWatchIn(lister, program, {});
  EXPECT_TRUE(lister.WaitExit().exited);
  EXPECT_TRUE(lister.Console().Contains("7]0;pwned]52;c;cm0gLXJm[6n")) << lister.Console().Dump();
  EXPECT_TRUE(lister.Console().Contains("Eva]0;pwned")) << lister.Console().Dump();
  EXPECT_EQ(ControlsIn(lister.ConsoleBytes()), "") << lister.ConsoleBytes();

  DoorProcess watcher;
  StartWatchIn(watcher, program, {"7"});
  EXPECT_TRUE(watcher.WaitExit().exited);
  EXPECT_TRUE(watcher.Console().Contains("Node 7: bye]0;pwned")) << watcher.Console().Dump();
  // The watcher's own screen handling is all the escapes there are: none of the node's.
  const std::string bytes = watcher.ConsoleBytes();
  EXPECT_EQ(bytes.find("\x1b]"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find('\x07'), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("\x1b[6n"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("\xc2\x9b"), std::string::npos) << bytes;
}

// Another user's node in a run directory that was once open to all: its lock keeps the name, and
// its socket waits for the sysop's keys. The door says so and how to mend it, the watchers pass it
// over, and nothing of the sysop's reaches it.
TEST(Watch, AnImpostorOfAnotherUserIsNeitherUsedNorListedNorSentAnything) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  DoorProcess node;
  node.Dir().WriteFile("nodes/watch.log", "");
  ::chmod(node.Dir().PathOf("nodes").c_str(), 0777);
  ::chmod(node.Dir().Path().c_str(), 0711);
  doorkit::WatchInfo info{"1", "impostor", "main menu", 45, 0};
  FakeNode impostor(node.Dir().Path(), "node1",
                    FakeNode::Message(doorkit::WatchType::Info, doorkit::EncodeWatchInfo(info)),
                    FakeNode::Message(doorkit::WatchType::Keyboard, "\1"), kNobody);
  ASSERT_TRUE(impostor.Started());
  ::chmod(node.Dir().PathOf("nodes").c_str(), 0700);  // mended, but what is in it stays
  StartNode(node);
  ASSERT_TRUE(node.WaitForCaller(e2e::kMenuTitle));
  EXPECT_TRUE(
      node.WaitUntil([&] { return node.Stderr().find("rm -r") != std::string::npos; }, 5s, "the warning"));
  const std::string warning = node.Stderr();
  EXPECT_NE(warning.find("node 1 is not offered to watchers: " + NodeDirOf(node) +
                         "/node1.lock belongs to user 65534"),
            std::string::npos)
      << warning;
  EXPECT_NE(warning.find("mend it: with no node running, remove " + NodeDirOf(node)), std::string::npos)
      << warning;
  const std::string log = node.Dir().ReadFile("espqorv.log");
  EXPECT_NE(log.find("mend it: with no node running, remove " + NodeDirOf(node)), std::string::npos) << log;

  DoorProcess lister;
  StartWatch(lister, node, {});
  lister.WaitExit();
  EXPECT_FALSE(lister.Console().Contains("impostor")) << lister.Console().Dump();
  EXPECT_NE(lister.Stderr().find("passed over: " + NodeDirOf(node) + "/node1.sock belongs to user 65534"),
            std::string::npos)
      << lister.Stderr();
  DoorProcess watcher;
  StartWatch(watcher, node, {"1"});
  const auto refused = watcher.WaitExit();
  EXPECT_EQ(refused.code, 1) << refused.Describe();
  EXPECT_NE(watcher.Stderr().find("belongs to user 65534, not to this user or root"), std::string::npos)
      << watcher.Stderr();
  EXPECT_EQ(impostor.BytesAfterHello(), 0);
  EXPECT_TRUE(e2e::LeaveTheMenu(node).exited);
}

// A node that takes no connections (stopped) beside one that runs: the listing and an attach to
// the running one go on, even once the stopped node's queue is full, and the stopped one is
// listed as not answering.
TEST(Watch, AStoppedNodeHoldsUpNoListingAndNoOtherNode) {
  DoorProcess running;
  StartNode(running);
  ASSERT_TRUE(running.WaitForCaller(e2e::kMenuTitle));
  DoorProcess stopped;
  std::string drop = e2e::Door32Sys("Luis Gil", 6);
  drop.replace(drop.rfind("1\r\n"), 1, "2");  // node 2
  stopped.Dir().WriteFile("DOOR32.SYS", drop);
  StartNode(stopped, running.ProgramPath(), stopped.Dir().Path());
  ASSERT_TRUE(stopped.WaitForCaller(e2e::kMenuTitle));
  ASSERT_TRUE(running.Dir().Exists("nodes/node2.sock"));
  stopped.Kill(SIGSTOP);
  // What nine listings leave in a stopped node's queue, and more.
  std::vector<int> queued;
  for (int i = 0; i < 12; ++i) {
    if (const int fd = ConnectWithoutWaiting(running.Dir().PathOf("nodes/node2.sock")); fd >= 0)
      queued.push_back(fd);
  }
  EXPECT_LT(queued.size(), 12u) << "the queue is full";
  for (int i = 0; i < 2; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::string listing = Listing(running);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(listing.find("1        Eva Sanz"), std::string::npos) << listing;
    EXPECT_NE(listing.find("2        (not answering)"), std::string::npos) << listing;
  }
  DoorProcess watcher;
  StartWatch(watcher, running);
  EXPECT_TRUE(ShowsTheNodesScreen(watcher, running));
  watcher.SendConsole(kDetach);
  EXPECT_TRUE(watcher.WaitExit().exited);
  DoorProcess other;
  StartWatch(other, running, {"2"});
  const auto refused = other.WaitExit(5s);
  EXPECT_EQ(refused.code, 1) << refused.Describe();
  EXPECT_NE(other.Stderr().find("node 2 is not answering"), std::string::npos) << other.Stderr();
  for (const int fd : queued) ::close(fd);
  stopped.Kill(SIGCONT);
  EXPECT_TRUE(e2e::LeaveTheMenu(running).exited);
  EXPECT_TRUE(e2e::LeaveTheMenu(stopped).exited);
}

// The node's CPU time so far, in seconds.
double CpuSecondsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Connections by the hundred that never say hello, on a node with few descriptors to spare: the
// node does not spin on them, a watcher still gets in once they are gone, and the caller's game is
// recorded.
TEST(Watch, SilentConnectionsByTheHundredCostTheCallerNothing) {
  DoorProcess node;
  node.Dir().WriteFile("DOOR32.SYS", e2e::Door32Sys("Eva Sanz", 6));
  node.Start({.args = {node.Dir().PathOf("DOOR32.SYS")},
              .caller = CallerKind::kTcp,
              .socketDescriptor = 6,
              .console = false,
              .openFileLimit = 40});
  ASSERT_TRUE(node.WaitForCaller(e2e::kMenuTitle));
  std::vector<int> silent;
  const std::string path = node.Dir().PathOf("nodes/node1.sock");
  const auto connecting = std::chrono::steady_clock::now();
  while (silent.size() < 200 && std::chrono::steady_clock::now() - connecting < 3s) {
    const int fd = ConnectWithoutWaiting(path);
    if (fd >= 0) {
      silent.push_back(fd);
    } else {
      std::this_thread::sleep_for(2ms);  // the queue is full until the node has taken some
    }
  }
  EXPECT_EQ(silent.size(), 200u) << "the node takes connections as they come and closes those it cannot keep";
  const double cpuBefore = CpuSecondsOf(node.Pid());
  const auto wallBefore = std::chrono::steady_clock::now();
  EXPECT_TRUE(e2e::PlayOneGame(node));
  std::this_thread::sleep_for(1s);  // the node left alone with what is still open
  const double cpu = CpuSecondsOf(node.Pid()) - cpuBefore;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  EXPECT_LT(cpu, wall / 2) << "the node spun: " << cpu << " s of CPU in " << wall << " s";
  EXPECT_NE(node.Dir().ReadFile("qqorv.sco").find("\"Eva Sanz\""), std::string::npos)
      << node.Dir().ReadFile("qqorv.sco");
  // Those kept are closed for their silence, and the sysop gets in.
  EXPECT_TRUE(node.WaitUntil([&] { return std::all_of(silent.begin(), silent.end(), ClosedByPeer); }, 15s,
                             "every silent connection closed by the node"));
  DoorProcess watcher;
  StartWatch(watcher, node);
  EXPECT_TRUE(watcher.WaitForConsole("You hold the node's keyboard.")) << watcher.Stderr();
  watcher.SendConsole(kDetach);
  watcher.WaitExit();
  for (const int fd : silent) ::close(fd);
  EXPECT_TRUE(e2e::LeaveTheMenu(node).exited);
}

}  // namespace
