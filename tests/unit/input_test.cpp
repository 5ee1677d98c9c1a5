#include "doorkit/input.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "doorkit/clock.h"
#include "doorkit/key_sequence.h"
#include "doorkit/output.h"
#include "doorkit/platform/connection_kinds.h"
#include "kit_fixture.h"

namespace {

using kittest::KitFixture;

platform::LocalKey Local(std::string key, bool alt = false) { return {std::move(key), alt}; }

TEST(KeyInput, LocalKeysComeFirstThenTheCallersBytes) {
  KitFixture f;
  f.Start();
  f.conn->Type("ab");
  f.console->keys.push_back(Local("x"));
  f.console->keys.push_back(Local(std::string("\0H", 2)));
  EXPECT_EQ(doorkit::PollKey(f.kit), "x");
  EXPECT_EQ(doorkit::PollKey(f.kit), std::string("\0H", 2));  // an extended key is two bytes
  EXPECT_EQ(doorkit::PollKey(f.kit), "a");
  EXPECT_EQ(doorkit::KeyPending(f.kit), 1);
  EXPECT_EQ(doorkit::WaitKey(f.kit), "b");
  EXPECT_EQ(doorkit::PollKey(f.kit), "");
  EXPECT_EQ(doorkit::KeyPending(f.kit), 0);
}

// Each sequence is read whole, up to its last byte and no further: the "q" after it stays.
TEST(KeyInput, CallersSequencesAreReadWholeAsCursorKeysOrNothing) {
  struct Case {
    std::string typed;
    std::string expected;
  } cases[] = {
      {"\x1b[A", std::string("\0H", 2)},
      {"\x1bOB", std::string("\0P", 2)},
      {"\x1b[C", std::string("\0M", 2)},
      {"\x1bOD", std::string("\0K", 2)},
      {"\x1b[H", std::string("\0G", 2)},
      {"\x1b[1~", std::string("\0G", 2)},
      {"\x1b[K", std::string("\0O", 2)},
      {"\x1b[4~", std::string("\0O", 2)},
      {"\x1b[F", std::string("\0O", 2)},
      {"\x1b[3~", std::string("\0S", 2)},
      {"\x1b[21~", ""},
      {"\x1b[15~", ""},
      {"\x1b[Z", ""},
      {"\x1b[1;5A", ""},
      {"\x1bOP", ""},
      {"\x1bj", ""},
      {"\x1bq", ""},
      {"q", "q"},
  };
  for (const auto& c : cases) {
    KitFixture f;
    f.Start();
    f.conn->Type(c.typed + "q");
    EXPECT_EQ(doorkit::PollKeyMapped(f.kit), c.expected) << c.typed.substr(1);
    EXPECT_EQ(f.conn->incoming.size(), 1u) << c.typed.substr(1);
  }
}

// A dropped sequence is no key waiting: a display's check for keys and a wait both pass it by.
TEST(KeyInput, ADroppedSequenceIsNoKeyPending) {
  KitFixture f;
  f.Start();
  f.conn->Type("\x1b[21~\x1bOP");
  EXPECT_EQ(doorkit::KeyPending(f.kit), 0);
  EXPECT_TRUE(f.conn->incoming.empty());
  f.conn->Type("\x1b[15~\x1b[Bz");
  EXPECT_EQ(doorkit::KeyPending(f.kit), 1);
  EXPECT_EQ(doorkit::WaitKey(f.kit), std::string("\0P", 2));
  EXPECT_EQ(doorkit::WaitKey(f.kit), "z");
}

// The assembler byte by byte: what each stream of caller bytes gives as keys ("" marks none).
TEST(KeyAssembly, BrokenSequencesLeaveTheBytesThatBrokeThem) {
  struct Case {
    const char* label;
    std::string in;
    std::vector<std::string> keys;
  } cases[] = {
      {"Linux console F1", "\x1b[[Aq", {"q"}},
      {"SCO F1 and F12", "\x1b[M\x1b[Xq", {"q"}},
      {"VT220 F1", "\x1b[11~q", {"q"}},
      {"xterm F1 in SS3 form", "\x1bOPq", {"q"}},
      {"Ctrl+F1", "\x1b[1;5Pq", {"q"}},
      {"Insert, Page Up, Page Down", "\x1b[2~\x1b[5~\x1b[6~q", {"q"}},
      {"Alt+j and Alt+Backspace", "\x1bj\x1b\x7fq", {"q"}},
      {"Escape twice before a cursor key", "\x1b\x1b[A", {"\x1b", std::string("\0H", 2)}},
      {"Enter cuts a sequence short", "\x1b[1\r", {"\r"}},
      {"Escape then Enter", "\x1b\r", {"\x1b", "\r"}},
      {"a control inside SS3", "\x1bO\bq", {"\b", "q"}},
      {"parameters after intermediates", "\x1b[ 1q", {"1", "q"}},
      {"an endless sequence", "\x1b[" + std::string(32, '1') + "q", {"1", "1", "q"}},
  };
  for (const auto& c : cases) {
    doorkit::KeyAssembler a;
    std::vector<std::string> keys;
    for (char ch : c.in) doorkit::AssembleKey(a, static_cast<uint8_t>(ch), keys);
    EXPECT_EQ(keys, c.keys) << c.label;
    EXPECT_FALSE(doorkit::SequenceOpen(a)) << c.label;
  }
}

// A kit on the real clock with its caller on one end of a socket pair (the test holds the other).
struct SocketKit {
  int sv[2] = {-1, -1};
  doorkit::DoorKit kit;
  SocketKit() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    doorkit::AttachPlatform(kit, platform::MakeSystemClock(),
                            std::move(*platform::OpenSocketConnection(sv[1], false, 1000)),
                            platform::MakeHeadlessConsole());
    int16_t commMode = 0, irq = 0;
    doorkit::InitDoor(kit, kittest::TestCallerTexts(), kittest::TestKitOptions(), commMode, 2, irq);
  }
  ~SocketKit() {
    ::close(sv[0]);
    ::close(sv[1]);
  }
};

// On a real line and the real clock: a sequence whose bytes come in pieces within the tick is
// one key; the Escape key alone is ESC once the tick has passed.
TEST(KeyInput, ASplitSequenceIsStillWholeAndALoneEscIsEscAfterATick) {
  SocketKit line;
  doorkit::DoorKit& kit = line.kit;
  const int* sv = line.sv;
  auto send = [&](std::string_view bytes) {
    ASSERT_EQ(::send(sv[0], bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  };

  send("\x1b[2");
  std::thread rest([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    send("1~q");
  });
  EXPECT_EQ(doorkit::PollKey(kit), "") << "F10 dropped whole";
  rest.join();
  EXPECT_EQ(doorkit::WaitKey(kit), "q");

  send("\x1b");
  const auto start = std::chrono::steady_clock::now();
  // The line was just read empty: the ESC is seen at the wait that follows, then waits for more.
  EXPECT_EQ(doorkit::WaitKey(kit), "\x1b");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
}

// On a real line, keys that each wake the field's wait: every one is echoed as it comes (the
// echo goes out before the kit's own checks), and those checks still follow each key: the status
// row's minutes are drawn, and a sysop's key waiting beside the caller's is acted on.
TEST(InputFieldTest, KeysThatWakeTheWaitAreEchoedAtOnceAndTheChecksStillFollow) {
  SocketKit line;
  doorkit::DoorKit& kit = line.kit;
  const int* sv = line.sv;
  std::string echoed;
  std::thread caller([&] {
    for (char c : std::string("ab\bc\r")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(::send(sv[0], &c, 1, 0), 1);
      // The echo of each key arrives before the next key is typed.
      if (c == '\r') break;
      const std::string want = c == '\b' ? "\b \b" : std::string(1, c);
      while (!echoed.ends_with(want)) {
        char buf[64];
        const ssize_t n = ::recv(sv[0], buf, sizeof buf, 0);
        if (n <= 0) return;
        echoed.append(buf, static_cast<std::size_t>(n));
      }
    }
  });
  std::string result;
  int16_t maxLen = 10;
  doorkit::InputField(kit, "", result, 14, 4, maxLen);
  caller.join();
  EXPECT_EQ(result, "ac");
  EXPECT_NE(echoed.find("ab\b \bc"), std::string::npos) << echoed;
  std::string minutes;
  for (int c = 72; c <= 80; ++c) minutes += static_cast<char>(kit.video.At(25, c).ch);
  EXPECT_EQ(minutes.substr(0, 8), " 30 Min.") << "the clock was looked at after the keys";

  // The sysop's Alt+= waiting beside the caller's keys: acted on (a minute more), never typed.
  const int32_t before = doorkit::SecondsLeft(kit);
  doorkit::FeedLocalKey(kit, platform::LocalKey{std::string("\0\x83", 2), true});
  ASSERT_EQ(::send(sv[0], "z\r", 2, 0), 2);
  doorkit::InputField(kit, "", result, 14, 4, maxLen);
  EXPECT_EQ(result, "z");
  EXPECT_GE(doorkit::SecondsLeft(kit), before + 55);
}

// On a real line, keys typed one at a time into a field of capitals two long: the caller sees
// each echo once, as the field means it (in capitals, nothing for a key past the end or a
// backspace with nothing left to erase), whether or not the connection sent it ahead.
TEST(InputFieldTest, TheCallerSeesEachEchoOnceAsTheFieldMeansIt) {
  SocketKit line;
  doorkit::DoorKit& kit = line.kit;
  const int* sv = line.sv;
  std::thread caller([&] {
    for (char c : std::string("abc\b\x7f\bd\r")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_EQ(::send(sv[0], &c, 1, 0), 1);
    }
  });
  std::string result;
  int16_t maxLen = -2;
  doorkit::InputField(kit, "", result, 14, 4, maxLen);
  caller.join();
  EXPECT_EQ(result, "D");
  doorkit::SendQueued(kit);
  std::string seen;
  for (;;) {
    char buf[256];
    const ssize_t n = ::recv(sv[0], buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  const std::size_t field = seen.find("  \x1b[2D");
  ASSERT_NE(field, std::string::npos) << seen;
  const std::string echoes = "AB\b \b\b \bD";
  EXPECT_EQ(seen.substr(field + 6, echoes.size()), echoes);
  EXPECT_EQ(seen.find_first_of("ABCDabcd\b", field + 6 + echoes.size()), std::string::npos)
      << "no echo twice";
}

TEST(KeyInput, MappedPollPassesLocalCursorKeysAndDropsOtherExtendedKeys) {
  KitFixture f;
  f.Start();
  f.console->keys.push_back(Local(std::string("\0P", 2)));
  f.console->keys.push_back(Local(std::string("\0I", 2)));  // PgUp
  EXPECT_EQ(doorkit::PollKeyMapped(f.kit), std::string("\0P", 2));
  EXPECT_EQ(doorkit::PollKeyMapped(f.kit), "");
}

TEST(KeyInput, FlushInputDiscardsBothSides) {
  KitFixture f;
  f.Start();
  f.conn->Type("abc");
  f.console->keys.push_back(Local("z"));
  doorkit::FlushInput(f.kit);
  EXPECT_EQ(doorkit::PollKey(f.kit), "");
}

TEST(KeyInput, TrappedKeysNeverReachKeyInput) {
  KitFixture f;
  std::vector<int> seen;
  doorkit::TrapKey(f.kit, 59);
  f.kit.traps.handler = [&](uint8_t scan) { seen.push_back(scan); };
  f.Start();
  f.console->keys.push_back(Local(std::string("\0;", 2)));  // F1
  f.console->keys.push_back(Local("k"));
  EXPECT_EQ(doorkit::WaitKey(f.kit), "k");
  EXPECT_EQ(seen, std::vector<int>{59});
  // The caller's bytes of an F1 are only bytes.
  f.conn->Type(std::string("\0;", 2));
  EXPECT_EQ(doorkit::PollKey(f.kit), std::string(1, '\0'));
  EXPECT_EQ(doorkit::PollKey(f.kit), ";");
  EXPECT_EQ(seen.size(), 1u);
}

TEST(KeyInput, APressDuringItsOwnHandlerStartsNothing) {
  KitFixture f;
  int runs = 0;
  doorkit::TrapKey(f.kit, 68);
  f.kit.traps.handler = [&](uint8_t) {
    ++runs;
    f.console->keys.push_back(Local(std::string("\0D", 2)));  // F10 again, while the first runs
    f.console->keys.push_back(Local("e"));
    f.console->keys.push_back(Local("k"));
    EXPECT_EQ(doorkit::WaitKey(f.kit), "e");
  };
  f.Start();
  f.console->keys.push_back(Local(std::string("\0D", 2)));
  EXPECT_EQ(doorkit::WaitKey(f.kit), "k");
  EXPECT_EQ(runs, 1);
}

TEST(Inactivity, WarnsAfter270SecondsAndEndsAfter300) {
  KitFixture f;
  f.texts.timeLimit = "60";
  f.Start();
  // The limit counts in units of 18 ticks (just under a second) from the start of the wait.
  const int32_t start = platform::Ticks(*f.kit.bios) / 18;
  int32_t warnedAt = -1, endedAt = -1;
  f.conn->onSend = [&](std::string_view bytes) {
    const int32_t now = platform::Ticks(*f.kit.bios) / 18 - start;
    if (bytes.find("timeout in 30 seconds") != std::string_view::npos) warnedAt = now;
    if (bytes.find("User inactivity timeout, Hanging Up") != std::string_view::npos) endedAt = now;
  };
  EXPECT_THROW(doorkit::WaitInput(f.kit), doorkit::DoorExit);
  EXPECT_EQ(warnedAt, 271);
  EXPECT_EQ(endedAt, 301);
  const std::string warning = "\a\r\n\r\n**** Warning - User inactivity timeout in 30 seconds.\r\n";
  const auto w = f.conn->sent.find(warning);
  ASSERT_NE(w, std::string::npos);
  EXPECT_EQ(f.conn->sent.find(warning, w + 1), std::string::npos) << "warned once";
  EXPECT_EQ(f.conn->dtrDrops, 1);  // then hung up
}

TEST(Inactivity, AKeyBeforeTheLimitEndsTheWaitAndEachWaitStartsAfresh) {
  KitFixture f;
  f.texts.timeLimit = "60";
  f.Start();
  // 280 seconds pass outside any wait; the wait counts from its own start, so they do not count.
  f.clock->AdvanceMs(280'000);
  f.conn->Type("x");
  doorkit::WaitInput(f.kit);
  EXPECT_EQ(f.conn->sent.find("inactivity"), std::string::npos);
  EXPECT_EQ(doorkit::PollKey(f.kit), "x");
}

TEST(Inactivity, AWaitAcrossMidnightNeitherWarnsNorEndsEarly) {
  KitFixture f({2026, 12, 31, 23, 58, 0, 0});
  f.texts.timeLimit = "60";
  f.Start();
  // Seconds waited when the warning and the end come, counted on the wall clock across midnight.
  const int32_t start = platform::SecondsOfDay(*f.kit.bios);
  int32_t warnedAfter = -1, endedAfter = -1;
  f.conn->onSend = [&](std::string_view bytes) {
    const int32_t waited = (platform::SecondsOfDay(*f.kit.bios) - start + 86400) % 86400;
    if (bytes.find("timeout in 30 seconds") != std::string_view::npos) warnedAfter = waited;
    if (bytes.find("User inactivity timeout, Hanging Up") != std::string_view::npos) endedAfter = waited;
  };
  EXPECT_THROW(doorkit::WaitInput(f.kit), doorkit::DoorExit);
  // 271 and 301 units of 18 ticks are 268 and 298 seconds; the day's last unit is cut short.
  EXPECT_GE(warnedAfter, 266);
  EXPECT_LE(warnedAfter, 271);
  EXPECT_GE(endedAfter, 296);
  EXPECT_LE(endedAfter, 301);
}

TEST(InputFieldTest, UpperCaseModeLimitAndEditing) {
  KitFixture f;
  f.Start();
  f.console->keys.push_back(Local(std::string("\0K", 2)));  // an extended key is ignored
  f.conn->Type("abcdefghijklmn\b\bXy\r");
  std::string result;
  int16_t maxLen = -10;
  doorkit::InputField(f.kit, "Nombre: ", result, 14, 4, maxLen);
  EXPECT_EQ(maxLen, 10);
  EXPECT_EQ(result, "ABCDEFGHXY");
  // The field is painted, the cursor goes back to its start, the old colours come back at Enter.
  const std::string& sent = f.conn->sent;
  EXPECT_EQ(sent.substr(0, 8), "Nombre: ");
  EXPECT_NE(sent.find(std::string(10, ' ') + "\x1b[10D"), std::string::npos);
  EXPECT_EQ(f.kit.ansi.attribute, 7);
  EXPECT_EQ(f.Row(1).substr(8, 10), "ABCDEFGHXY");
}

TEST(InputFieldTest, EscClearsAndACallersSequencesTypeNothing) {
  KitFixture f;
  f.Start();
  f.conn->Type("hola\x1b[A\x1b[3~\x1b[D\x1b[15~!\x1b\b");  // ESC then BS: the Escape key
  f.conn->Type("ab\r");
  std::string result;
  int16_t maxLen = 17;
  doorkit::InputField(f.kit, "", result, 14, 4, maxLen);
  EXPECT_EQ(result, "ab") << "the sequences typed nothing; the lone ESC cleared \"hola!\"";
  EXPECT_EQ(maxLen, 17);
}

}  // namespace
