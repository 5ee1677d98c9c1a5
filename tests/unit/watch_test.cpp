// The watch line between a node and its watchers: messages split anywhere, screens sent as rows
// that changed, keys that are only keys, node names that stay in the run directory, and a node
// whose watcher stops reading (its frames are dropped, no write waits, and it gets a whole picture
// when it reads again).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/platform/watch_socket.h"
#include "doorkit/watch_node.h"
#include "doorkit/watch_protocol.h"
#include "kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace doorkit;

platform::VideoMemory Screen(char fill) {
  platform::VideoMemory v;
  for (auto& cell : v.cells) cell = {static_cast<uint8_t>(fill), 0x1E};
  return v;
}

TEST(WatchProtocol, MessagesComeOutWholeHoweverTheBytesArrive) {
  std::string wire;
  AppendWatchMessage(wire, WatchType::Notice, "uno");
  AppendWatchMessage(wire, WatchType::Key, std::string("\0a", 2));
  AppendWatchMessage(wire, WatchType::End, "");
  for (std::size_t step : {1u, 2u, 7u, 100u}) {
    std::string buffer;
    std::vector<std::pair<WatchType, std::string>> got;
    for (std::size_t at = 0; at < wire.size(); at += step) {
      buffer += wire.substr(at, step);
      WatchType type{};
      std::string payload;
      while (TakeWatchMessage(buffer, type, payload) == WatchTake::Message) got.emplace_back(type, payload);
    }
    ASSERT_EQ(got.size(), 3u) << "step " << step;
    EXPECT_EQ(got[0], std::make_pair(WatchType::Notice, std::string("uno")));
    EXPECT_EQ(got[1].second, std::string("\0a", 2));
    EXPECT_EQ(got[2].first, WatchType::End);
    EXPECT_TRUE(buffer.empty());
  }
  // A length no message has marks a broken peer instead of a buffer that grows without end.
  std::string huge = "S\xff\xff\xff\x7f";
  WatchType type{};
  std::string payload;
  EXPECT_EQ(TakeWatchMessage(huge, type, payload), WatchTake::Broken);
}

TEST(WatchProtocol, ScreensCarryTheRowsThatChangedAndTheCursor) {
  platform::VideoMemory node = Screen('a');
  platform::VideoMemory watcher = Screen('z');
  ASSERT_TRUE(ApplyWatchScreen(watcher, EncodeWatchScreen(node, nullptr)));
  EXPECT_EQ(watcher.cells, node.cells);

  platform::VideoMemory shown = node;
  EXPECT_EQ(EncodeWatchScreen(node, &shown), "") << "nothing changed, nothing sent";
  node.At(7, 80) = {'Q', 0x4F};
  node.cursorRow = 7;
  node.cursorColumn = 80;
  const std::string diff = EncodeWatchScreen(node, &shown);
  EXPECT_EQ(diff.size(), 3u + 1u + 160u) << "one row";
  bool full = true;
  ASSERT_TRUE(ApplyWatchScreen(watcher, diff, &full));
  EXPECT_FALSE(full);
  EXPECT_EQ(watcher.cells, node.cells);
  EXPECT_EQ(watcher.cursorRow, 7);
  EXPECT_EQ(watcher.cursorColumn, 80);

  // Rows and cursors off the screen, and rows cut short, are refused.
  for (const std::string& bad : {std::string("\0\x1a\x01", 3), std::string("\0\x01\x51", 3),
                                 std::string("\0\x01\x01\x1a", 4) + std::string(160, 'x'),
                                 std::string("\0\x01\x01\x01", 4) + std::string(159, 'x')}) {
    platform::VideoMemory v;
    EXPECT_FALSE(ApplyWatchScreen(v, bad));
  }
}

TEST(WatchProtocol, KeysAreOneByteOrAnExtendedKeyAndNothingElse) {
  platform::LocalKey key;
  ASSERT_TRUE(DecodeWatchKey(EncodeWatchKey({std::string("\0#", 2), true}), key));
  EXPECT_EQ(key, (platform::LocalKey{std::string("\0#", 2), true}));
  ASSERT_TRUE(DecodeWatchKey(EncodeWatchKey({"x", false}), key));
  EXPECT_EQ(key.key, "x");
  for (const std::string& bad : {std::string("\0", 1), std::string("\0\x1b[A", 4), std::string("\0ab", 3)}) {
    EXPECT_FALSE(DecodeWatchKey(bad, key)) << bad.size();
  }
}

TEST(WatchProtocol, InfoRoundTrips) {
  const WatchInfo info{"1",
                       "Mar\xa4"
                       "a",
                       "puzzle", 12, 2};
  WatchInfo back;
  ASSERT_TRUE(DecodeWatchInfo(EncodeWatchInfo(info), back));
  EXPECT_EQ(back.node, "1");
  EXPECT_EQ(back.caller,
            "Mar\xa4"
            "a");
  EXPECT_EQ(back.screen, "puzzle");
  EXPECT_EQ(back.minutesLeft, 12);
  EXPECT_EQ(back.watchers, 2);
  EXPECT_FALSE(DecodeWatchInfo(EncodeWatchInfo(info).substr(0, 5), back));
}

TEST(WatchNodeName, OnlyAPlainNodeNumberNamesTheSocket) {
  const std::string pid = "pid" + std::to_string(platform::ProcessId());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1", "node1"}, {" 12 ", "node12"}, {"007", "node7"}, {"9999", "node9999"}, {"", pid},  {"0", pid},
      {"10000", pid}, {"-1", pid},        {"../1", pid},    {"1/..", pid},        {"2a", pid}};
  for (const auto& [given, name] : cases) EXPECT_EQ(WatchNodeName(given), name) << "\"" << given << "\"";
}

TEST(WatchSocket, AGameDirectoryLongerThanASocketAddressStillListensAndConnects) {
  qvtest::TempDir temp;
  const std::string dir = temp.PathOf(std::string(120, 'd') + "/nodes");
  std::filesystem::create_directories(std::filesystem::path(dir).parent_path());
  platform::WatchListener listener;
  const platform::WatchListening listening = platform::OpenWatchListener(dir, "node1", listener);
  ASSERT_EQ(platform::StatusOf(listening), platform::WatchListen::Listening) << listening.reason();
  int fd = -1;
  EXPECT_EQ(platform::StatusOf(platform::ConnectWatchSocket(platform::WatchSocketPath(dir, "node1"), fd)),
            platform::WatchConnect::Connected);
  const int accepted = platform::AcceptWatcher(listener);
  EXPECT_GE(accepted, 0);
  EXPECT_TRUE(platform::PeerTrusted(platform::PeerOf(accepted)));
  platform::CloseWatchDescriptor(accepted);
  platform::CloseWatchDescriptor(fd);
  listener.Close();
  EXPECT_FALSE(std::filesystem::exists(platform::WatchSocketPath(dir, "node1")));
}

class WatchNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.Start();
    OfferLocalScreenIn(f.kit, dir + "/nodes", "3");
    f.kit.watch->frameMs = 0;  // every flush a frame: what a slow node would do
  }

  // A wait (the driven clock does not sleep) and the keyboard feed after it, as the kit's loops do.
  void Feed() {
    WaitForActivity(f.kit, 0);
    LookForInput(f.kit);
  }

  int Attach() {
    int fd = -1;
    EXPECT_EQ(platform::StatusOf(platform::ConnectWatchSocket(dir + "/nodes/node3.sock", fd)),
              platform::WatchConnect::Connected);
    std::string hello;
    AppendWatchMessage(hello, WatchType::Hello, std::string(1, kHelloAttach));
    EXPECT_EQ(platform::SendSome(fd, hello), static_cast<long>(hello.size()));
    Feed();
    return fd;
  }

  // Everything the watcher has been sent, applied to its picture; the screens it got and whether
  // the last one was whole.
  int ReadAll(int fd, platform::VideoMemory& picture, bool& lastFull) {
    std::string in;
    platform::ReceiveSome(fd, in);
    int screens = 0;
    WatchType type{};
    std::string payload;
    while (TakeWatchMessage(in, type, payload) == WatchTake::Message) {
      if (type != WatchType::Screen) continue;
      EXPECT_TRUE(ApplyWatchScreen(picture, payload, &lastFull));
      ++screens;
    }
    return screens;
  }

  kittest::KitFixture f;
  qvtest::TempDir temp;
  const std::string dir = temp.Path();
};

TEST_F(WatchNodeTest, AWatcherThatStopsReadingHasFramesDroppedAndThenGetsAWholePicture) {
  const int fd = Attach();
  platform::VideoMemory picture;
  bool full = false;
  FlushOutput(f.kit);
  ASSERT_GE(ReadAll(fd, picture, full), 1);
  EXPECT_TRUE(full) << "the first picture is whole";
  EXPECT_EQ(picture.cells, f.kit.video.cells);

  // Whole-screen changes by the hundred while the watcher reads nothing: no flush waits.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 400; ++i) {
    SendText(f.kit, "\x1b[2J" + std::string(1900, static_cast<char>('A' + i % 26)));
    FlushOutput(f.kit);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_EQ(f.kit.watch->watchers.size(), 1u) << "a slow watcher is not dropped";
  EXPECT_TRUE(f.kit.watch->watchers[0].needFull) << "frames were dropped";

  // It reads again: what is in flight, then a whole picture of the screen as it is now.
  ReadAll(fd, picture, full);
  FlushOutput(f.kit);
  ASSERT_GE(ReadAll(fd, picture, full), 1);
  EXPECT_TRUE(full);
  EXPECT_EQ(picture.cells, f.kit.video.cells);
  platform::CloseWatchDescriptor(fd);
}

TEST_F(WatchNodeTest, OnlyTheKeyboardHoldersKeysReachTheLocalKeyboardAndAltJIsRefused) {
  const int first = Attach();
  const int second = Attach();
  auto send = [&](int fd, platform::LocalKey key) {
    std::string out;
    AppendWatchMessage(out, WatchType::Key, EncodeWatchKey(key));
    platform::SendSome(fd, out);
    Feed();
  };
  send(second, {"s", false});
  EXPECT_TRUE(f.kit.localKeys.empty());
  send(first, {std::string("\0$", 2), true});  // Alt+J
  EXPECT_TRUE(f.kit.localKeys.empty());
  send(first, {"f", false});
  ASSERT_EQ(f.kit.localKeys.size(), 1u);
  EXPECT_EQ(f.kit.localKeys.front().key, "f");
  f.kit.localKeys.clear();
  // The holder leaves: the keyboard passes to the one still there.
  platform::CloseWatchDescriptor(first);
  Feed();
  send(second, {"s", false});
  ASSERT_EQ(f.kit.localKeys.size(), 1u);
  EXPECT_EQ(f.kit.localKeys.front().key, "s");
  platform::CloseWatchDescriptor(second);
}

TEST_F(WatchNodeTest, ASecondNodeOfTheSameNumberIsNotOfferedAndTheSocketGoesAtTheEnd) {
  kittest::KitFixture other;
  other.Start();
  OfferLocalScreenIn(other.kit, dir + "/nodes", "3");
  EXPECT_FALSE(other.kit.watch->listener.IsOpen());
  EXPECT_TRUE(std::filesystem::exists(dir + "/nodes/node3.sock"));
  const std::string line = temp.ReadFile("nodes/watch.log");
  EXPECT_NE(line.find("node 3: not offered to watchers: another running node is called node3"),
            std::string::npos)
      << line;
  EndWatch(f.kit, "");
  EXPECT_FALSE(std::filesystem::exists(dir + "/nodes/node3.sock"));
}

// A node never settles in a run directory or on a lock file that another user has had a hand in:
// it says so, with what the sysop does about it, and listens nowhere.
TEST(WatchSocket, ARunDirectoryOrLockThatOthersMayWriteIsNeverUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    std::function<void(const std::string& nodes)> prepare;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"open to all", [](const std::string& d) { ::chmod(d.c_str(), 0777); },
       "/nodes can be written by other users"},
      {"another user's", [](const std::string& d) { ::chown(d.c_str(), kNobody, kNobody); },
       "/nodes belongs to user 65534"},
      {"a lock of another user",
       [](const std::string& d) {
         ::close(::open((d + "/node1.lock").c_str(), O_CREAT | O_WRONLY, 0600));
         ::chown((d + "/node1.lock").c_str(), kNobody, kNobody);
       },
       "/nodes/node1.lock belongs to user 65534"},
      {"a lock others may write",
       [](const std::string& d) {
         ::close(::open((d + "/node1.lock").c_str(), O_CREAT | O_WRONLY, 0600));
         ::chmod((d + "/node1.lock").c_str(), 0666);
       },
       "/nodes/node1.lock can be written by other users"},
  };
  for (const Case& c : cases) {
    qvtest::TempDir temp;
    const std::string nodes = temp.PathOf("nodes");
    std::filesystem::create_directory(nodes);
    ::chmod(nodes.c_str(), 0700);
    c.prepare(nodes);
    platform::WatchListener listener;
    const platform::WatchListening listening = platform::OpenWatchListener(nodes, "node1", listener);
    const std::string& error = listening.reason();
    EXPECT_EQ(platform::StatusOf(listening), platform::WatchListen::Untrusted) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find("rm -r " + nodes), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(listener.IsOpen()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(nodes + "/node1.sock")) << c.what;
  }
}

// A watcher talks only to a socket file of its own user (or root) with a process of its own user
// (or root) behind it: the file's owner and the kernel's word on the listener each decide.
TEST(WatchSocket, AWatcherConnectsOnlyToANodeOfItsOwnUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  qvtest::TempDir temp;
  const std::string open = temp.PathOf("open");
  std::filesystem::create_directory(open);
  ::chmod(open.c_str(), 0777);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Another user's listener, bound by a path relative to the directory it may enter.
    if (::chdir(open.c_str()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    platform::WatchListener listener;
    if (!platform::OpenWatchListener("nodes", "node1", listener)) ::_exit(2);
    (void)!::write(ready[1], "y", 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  const std::string path = open + "/nodes/node1.sock";
  int fd = -1;
  platform::WatchConnection connection = platform::ConnectWatchSocket(path, fd);
  std::string error = connection.reason();
  EXPECT_EQ(platform::StatusOf(connection), platform::WatchConnect::Untrusted);
  EXPECT_NE(error.find("belongs to user 65534"), std::string::npos) << error;
  // The same listener behind a file made root's: the peer's credentials still say who it is.
  ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
  connection = platform::ConnectWatchSocket(path, fd);
  error = connection.reason();
  EXPECT_EQ(platform::StatusOf(connection), platform::WatchConnect::Untrusted);
  EXPECT_NE(error.find("answered by a process of user 65534"), std::string::npos) << error;
  EXPECT_EQ(fd, -1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

// A node without a number takes its lock file with it; the lock files such nodes left behind
// (killed, or from before) go when a node starts, those still held stay.
TEST(WatchSocket, TheLocksOfNodesWithoutANumberDoNotPileUp) {
  qvtest::TempDir temp;
  const std::string nodes = temp.PathOf("nodes");
  std::filesystem::create_directory(nodes);
  ::chmod(nodes.c_str(), 0700);
  for (const char* name : {"pid11.lock", "pid12.lock", "node4.lock"})
    temp.WriteFile(std::string("nodes/") + name, "");
  {
    // What a killed node leaves: its socket, with no one behind it.
    platform::WatchListener killed;
    ASSERT_EQ(platform::StatusOf(platform::OpenWatchListener(nodes, "pid13", killed)),
              platform::WatchListen::Listening);
    ASSERT_EQ(::link(killed.Path().c_str(), (nodes + "/pid13.kept").c_str()), 0);
  }
  ASSERT_EQ(::rename((nodes + "/pid13.kept").c_str(), (nodes + "/pid13.sock").c_str()), 0);
  const int held = ::open((nodes + "/pid14.lock").c_str(), O_CREAT | O_RDONLY, 0600);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  {
    kittest::KitFixture f;
    f.Start();
    OfferLocalScreenIn(f.kit, nodes, "");
    ASSERT_TRUE(f.kit.watch->listener.IsOpen());
    const std::string own = "pid" + std::to_string(platform::ProcessId());
    EXPECT_TRUE(std::filesystem::exists(nodes + "/" + own + ".lock"));
    for (const char* gone : {"pid11.lock", "pid12.lock", "pid13.sock"})
      EXPECT_FALSE(std::filesystem::exists(nodes + "/" + gone)) << gone;
    EXPECT_TRUE(std::filesystem::exists(nodes + "/pid14.lock")) << "held by a running node";
    EXPECT_TRUE(std::filesystem::exists(nodes + "/node4.lock")) << "the next node 4 takes it over";
    EndWatch(f.kit, "");
    EXPECT_FALSE(std::filesystem::exists(nodes + "/" + own + ".lock"));
    EXPECT_FALSE(std::filesystem::exists(nodes + "/" + own + ".sock"));
  }
  ::close(held);
}

// Connections that say nothing are closed once their time for a hello is up, and no more than
// kMaxWatchers are kept at once: the next ones are told so and closed, and a watcher that comes
// after the silent ones have gone is served.
TEST_F(WatchNodeTest, SilentConnectionsAreClosedInTimeAndTheirNumberIsCapped) {
  std::vector<int> silent;
  for (std::size_t i = 0; i < kMaxWatchers + 4; ++i) {
    int fd = -1;
    ASSERT_EQ(platform::StatusOf(platform::ConnectWatchSocket(dir + "/nodes/node3.sock", fd)),
              platform::WatchConnect::Connected)
        << i;
    silent.push_back(fd);
    Feed();
  }
  EXPECT_EQ(f.kit.watch->watchers.size(), kMaxWatchers);
  auto ended = [](int fd) {
    std::string in;
    platform::ReceiveSome(fd, in);
    WatchType type{};
    std::string payload;
    return TakeWatchMessage(in, type, payload) == WatchTake::Message && type == WatchType::End
               ? payload
               : std::string();
  };
  for (std::size_t i = kMaxWatchers; i < silent.size(); ++i)
    EXPECT_EQ(ended(silent[i]), "Refused: this node takes no more watchers now.") << i;

  f.clock->AdvanceMs(kHelloMs - 1);
  Feed();
  EXPECT_EQ(f.kit.watch->watchers.size(), kMaxWatchers) << "still within their time";
  f.clock->AdvanceMs(1);
  Feed();
  EXPECT_TRUE(f.kit.watch->watchers.empty());
  for (std::size_t i = 0; i < kMaxWatchers; ++i) {
    std::string in;
    EXPECT_EQ(platform::ReceiveSome(silent[i], in), -1) << "closed by the node: " << i;
  }
  for (const int fd : silent) platform::CloseWatchDescriptor(fd);

  const int fd = Attach();
  f.clock->AdvanceMs(kHelloMs * 2);
  Feed();
  ASSERT_EQ(f.kit.watch->watchers.size(), 1u) << "a watcher that said hello stays";
  EXPECT_TRUE(f.kit.watch->watchers[0].attached);
  platform::CloseWatchDescriptor(fd);
}

}  // namespace
