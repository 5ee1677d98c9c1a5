// The game's function keys F1, F2 and F10 over the kit's key traps, on a driven clock.
#include "game/function_keys.h"

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doorkit/input.h"
#include "doorkit/kit_setup.h"
#include "doorkit/sysop_keys.h"
#include "game/kit_config.h"
#include "game/session.h"
#include "kit_fixture.h"

namespace {

using kittest::KitFixture;
using platform::LocalKey;

LocalKey Extended(uint8_t scan) { return {std::string{'\0', static_cast<char>(scan)}, false}; }

bool AnyRowHas(const std::vector<std::string>& rows, std::string_view text) {
  for (const auto& row : rows) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// The game's session with the traps of its start-up, on a driven clock and a connection of the
// test's choosing.
struct GameKeys {
  game::GameSession s;
  kittest::ScriptConsole* console = nullptr;

  explicit GameKeys(std::unique_ptr<platform::Connection> connection, const char* port = "1") {
    auto c = std::make_unique<kittest::ScriptConsole>();
    console = c.get();
    doorkit::AttachPlatform(s.kit,
                            std::make_unique<platform::DrivenClock>(platform::LocalDateTime{2026, 12, 22, 9}),
                            std::move(connection), std::move(c));
    for (uint8_t key : {game::kF1, game::kF2, game::kF10}) doorkit::TrapKey(s.kit, key);
    s.kit.traps.handler = [this](uint8_t scan) { game::OnTrappedKey(s, scan); };
    s.info.userName = "Ana Test";
    s.info.comPort = port;
    s.info.graphics = "1";
    s.info.minutesLeft = "30";
    s.info.connection.byHand = std::string_view(port) == "0";  // the sysop's own local session
    int16_t commMode = 0, irq = 0;
    doorkit::InitDoor(s.kit, game::GameKitTexts(s.info, " (DOS)"), game::GameKitOptions(), commMode, 2, irq,
                      s.info.connection);
  }
};

class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv_), 0); }
  void TearDown() override {
    ::close(sv_[0]);
    ::close(sv_[1]);
  }
  std::unique_ptr<platform::Connection> DoorEnd() {
    platform::ConnectionChoice choice;
    choice.kind = platform::ConnectionKind::Socket;
    choice.descriptor = sv_[1];
    choice.telnet = false;
    platform::ConnectionResult c = platform::OpenConnection(choice);
    EXPECT_TRUE(c) << c.reason();
    return c ? std::move(*c) : nullptr;
  }
  // True when the caller's end reads end of file (after what was sent).
  bool CallerSeesEof() {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(sv_[0], buf, sizeof buf, 0);
      if (n > 0) continue;
      return n == 0;
    }
  }
  int sv_[2] = {-1, -1};
};

TEST_F(SocketPair, F2DropsTheCallersLineAndF1KeepsIt) {
  {
    GameKeys g(DoorEnd());
    g.console->keys.push_back(Extended(game::kF1));
    EXPECT_TRUE(kittest::EndsSession([&] { doorkit::WaitKey(g.s.kit); }));
    EXPECT_FALSE(CallerSeesEof()) << "back to the BBS: the line is the BBS's again";
  }
  GameKeys g(DoorEnd());
  g.console->keys.push_back(Extended(game::kF2));
  EXPECT_TRUE(kittest::EndsSession([&] { doorkit::WaitKey(g.s.kit); }));
  EXPECT_TRUE(CallerSeesEof());
}

TEST(FunctionKeys, F10IsTakenAndF2InALocalSessionOnlyShowsTheMessage) {
  GameKeys g(std::make_unique<kittest::ScriptConnection>());
  // F10 is no key: it opens the chat, which takes the "a" and ends at ESC.
  g.console->keys = {Extended(game::kF10), {"a", false}, {"\x1b", false}, {"b", false}};
  EXPECT_EQ(doorkit::WaitKey(g.s.kit), "b") << "F10 is no key and ends nothing";

  GameKeys local(nullptr, "0");
  ASSERT_TRUE(local.s.kit.localMode);
  local.console->keys = {Extended(game::kF2)};
  EXPECT_TRUE(kittest::EndsSession([&] { doorkit::WaitKey(local.s.kit); }));
  EXPECT_TRUE(AnyRowHas(local.console->statusRows, " Hanging Up...")) << "drawn before the end";
}

struct BackToMenu {};

TEST(FunctionKeys, ASecondPressWhileItsHandlerRunsStartsNothing) {
  // A handler that waits for keys itself and may leave by jumping back to the menu, as a chat does.
  KitFixture f;
  std::vector<std::string> inner;
  int runs = 0;
  doorkit::TrapKey(f.kit, game::kF10);
  doorkit::TrapKey(f.kit, game::kF1);
  f.kit.traps.handler = [&](uint8_t scan) {
    if (scan == game::kF1) doorkit::ExitDoor(f.kit);
    ++runs;
    inner.push_back(doorkit::WaitKey(f.kit));
    if (inner.back() == "m") throw BackToMenu{};
  };
  f.Start();
  f.console->keys = {Extended(game::kF10), Extended(game::kF10), {"a", false}};
  doorkit::CheckSysopKeys(f.kit);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(inner, std::vector<std::string>{"a"});
  // Re-armed when it returns, and also when it leaves by a jump.
  f.console->keys = {Extended(game::kF10), {"m", false}};
  EXPECT_THROW(doorkit::CheckSysopKeys(f.kit), BackToMenu);
  EXPECT_EQ(runs, 2);
  // F1 still ends the session from inside the handler.
  f.console->keys = {Extended(game::kF10), Extended(game::kF1)};
  EXPECT_TRUE(kittest::EndsSession([&] { doorkit::CheckSysopKeys(f.kit); }));
  EXPECT_EQ(runs, 3);
}

}  // namespace
