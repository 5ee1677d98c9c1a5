// The game's sysop chat on a kit with a driven clock: the shared stream and its colours, the way
// back to the look-up or into the puzzle with its clock stopped, and the trapped keys meanwhile.
#include "game/chat.h"

#include <gtest/gtest.h>

#include <map>

#include "doorkit/input.h"
#include "game/function_keys.h"
#include "game/round_clock.h"
#include "kit_fixture.h"

namespace {

using kittest::KitFixture;

uint8_t Attr(const KitFixture& f, int row, int col) { return f.kit.video.At(row, col).attr; }

TEST(ChatTest, LinesAlternateLightRedAndYellowAndTheChatOutsideAPuzzleGoesBackToTheLookUp) {
  KitFixture f;
  f.Start();
  f.conn->Type("hola\rque tal\rbien\x1b");
  game::RoundState round;
  EXPECT_THROW(game::RunChat(f.kit, round, true), game::ChatToLookUp);
  EXPECT_NE(f.Row(1).find("THE SYSOP WISHES TO CHAT WITH YOU A MOMENT     {ESC} to Exit Chat"),
            std::string::npos);
  EXPECT_EQ(Attr(f, 1, 40), 0x1e);  // yellow on blue
  EXPECT_EQ(f.Row(2).substr(0, 4), "hola");
  EXPECT_EQ(f.Row(3).substr(0, 7), "que tal");
  EXPECT_EQ(f.Row(4).substr(0, 4), "bien");
  EXPECT_EQ(Attr(f, 2, 1), 12);
  EXPECT_EQ(Attr(f, 3, 1), 14);
  EXPECT_EQ(Attr(f, 4, 1), 12);
  EXPECT_NE(f.conn->sent.find("hola\r\r\n"), std::string::npos)
      << "the Enter is echoed before the line break";
}

TEST(ChatTest, BeforeTheMenuRunsTheChatReturnsWhereItBrokeIn) {
  KitFixture f;
  f.Start();
  f.conn->Type("\x1b");
  game::RoundState round;
  EXPECT_NO_THROW(game::RunChat(f.kit, round, false));
}

TEST(ChatTest, ChatTimeCountsTheDayACrossedMidnightAdds) {
  const struct { int32_t start, end, seconds; } cases[] = {{100, 150, 50}, {86390, 40, 50}, {500, 500, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(game::PlayingTime(c.start, c.end), c.seconds) << c.start << " " << c.end;
}

// A chat of 50 seconds during a running puzzle of 3 minutes, from the given time of day: the playing time
// before and after it is the same.
void ExpectChatCostsNoPuzzleTime(const platform::LocalDateTime& start) {
  KitFixture f(start);
  f.Start();
  game::RoundState round;
  round.phase = game::RoundPhase::Running;
  round.minutesPerGame = 3;
  round.durationSeconds = 180;
  const int32_t now = game::RoundTimeOfDay(f.kit);
  round.startTime = (now + 86400 - 70) % 86400;  // 70 seconds played
  round.stopTime = round.startTime;
  f.conn->onSend = [&](std::string_view bytes) {
    if (bytes.find("{ESC} to Exit Chat") == std::string_view::npos) return;
    f.clock->AdvanceMs(50000);
    f.conn->Type("hola\x1b");
  };
  game::RunChat(f.kit, round, true);
  f.conn->onSend = nullptr;
  const int32_t after = game::RoundTimeOfDay(f.kit);
  EXPECT_EQ(game::PlayingTime(now, after), 50);
  EXPECT_EQ(game::PlayingTime(round.startTime, after), 70);
  EXPECT_TRUE(round.promptLost) << "the board was not redrawn";
}

TEST(ChatTest, AChatDuringARunningPuzzleCostsItNoTime) {
  ExpectChatCostsNoPuzzleTime({2026, 12, 22, 12, 0, 0, 0});
}

TEST(ChatTest, AChatAcrossMidnightDuringAPuzzleCostsItNoTimeEither) {
  ExpectChatCostsNoPuzzleTime({2026, 12, 22, 23, 59, 40, 0});
}

TEST(ChatTest, BeforeThePuzzlesStartKeyTheBoardIsRedrawnAndTheStartTimeLeftAlone) {
  KitFixture f;
  f.Start();
  game::RoundState round;
  round.phase = game::RoundPhase::BeforeStart;
  round.startTime = 1234;
  f.conn->Type("\x1b");
  game::RunChat(f.kit, round, true);
  EXPECT_EQ(round.startTime, 1234);
  EXPECT_EQ(f.Row(1).find("THE SYSOP"), std::string::npos) << "the board did not replace the chat";
}

TEST(ChatTest, F1AndF2StayLiveInTheChatAndF10StartsNoSecondOne) {
  KitFixture f;
  f.Start();
  game::RoundState round;
  std::map<uint8_t, int> calls;
  for (uint8_t key : {game::kF1, game::kF10}) doorkit::TrapKey(f.kit, key);
  f.kit.traps.handler = [&](uint8_t scan) {
    ++calls[scan];
    if (scan == game::kF10) game::RunChat(f.kit, round, false);
  };
  auto press = [&](uint8_t scan) {
    f.console->keys.push_back({std::string{'\0', static_cast<char>(scan)}, false});
  };
  press(game::kF10);
  press(game::kF10);
  press(game::kF1);
  f.console->keys.push_back({"\x1b", false});
  doorkit::DispatchTrappedKeys(f.kit);
  EXPECT_EQ(calls[game::kF10], 1);
  EXPECT_EQ(calls[game::kF1], 1);

  // Re-armed once the chat is over.
  press(game::kF10);
  f.console->keys.push_back({"\x1b", false});
  doorkit::DispatchTrappedKeys(f.kit);
  EXPECT_EQ(calls[game::kF10], 2);
}

}  // namespace
