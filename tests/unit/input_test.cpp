#include "doorkit/input.h"

#include <gtest/gtest.h>

#include "doorkit/clock.h"
#include "doorkit/output.h"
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

TEST(KeyInput, CallersCursorSequencesBecomeLocalCursorKeys) {
  struct Case {
    std::string typed;
    std::string expected;
    std::size_t left;  // bytes not read
  } cases[] = {
      {"\x1b[A", std::string("\0H", 2), 0},
      {"\x1b[B", std::string("\0P", 2), 0},
      {"\x1b[C", std::string("\0M", 2), 0},
      {"\x1b[D", std::string("\0K", 2), 0},
      {"\x1b[H", std::string("\0G", 2), 0},
      {"\x1b[K", std::string("\0O", 2), 0},
      {"\x1b[Z", "", 0},
      {"\x1bOA", "", 1},
      {"\x1b", "", 0},
      {"q", "q", 0},
  };
  for (const auto& c : cases) {
    KitFixture f;
    f.Start();
    f.conn->Type(c.typed);
    EXPECT_EQ(doorkit::PollKeyMapped(f.kit), c.expected) << c.typed.substr(1);
    EXPECT_EQ(f.conn->incoming.size(), c.left) << c.typed.substr(1);
  }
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

TEST(InputFieldTest, EscClearsAndACallersCursorKeyTypesItsLetters) {
  KitFixture f;
  f.Start();
  f.conn->Type("hola\x1b[A\r");
  std::string result;
  int16_t maxLen = 17;
  doorkit::InputField(f.kit, "", result, 14, 4, maxLen);
  EXPECT_EQ(result, "[A");
  EXPECT_EQ(maxLen, 17);
}

}  // namespace
