#include "game/chat.h"

#include <string>

#include "doorkit/input.h"
#include "doorkit/output.h"

namespace game {

namespace {

using namespace doorkit;

constexpr int32_t kSecondsPerDay = 86400;
constexpr int16_t kFirstLineColour = 12;   // light red
constexpr int16_t kSecondLineColour = 14;  // yellow
constexpr std::string_view kBanner =
    "     THE SYSOP WISHES TO CHAT WITH YOU A MOMENT     {ESC} to Exit Chat    ";

void ChatStream(DoorKit& kit) {
  int16_t colour = kFirstLineColour;
  std::string key;
  while (key != "\x1b") {
    key = WaitKey(kit);
    SetColor(kit, colour, 0);
    SendText(kit, key);
    if (key == "\r") {
      SendLine(kit, "");
      colour = colour == kFirstLineColour ? kSecondLineColour : kFirstLineColour;
    }
  }
}

int32_t LaterBy(int32_t timeOfDay, int32_t seconds) { return (timeOfDay + seconds) % kSecondsPerDay; }

}  // namespace

int32_t ChatSeconds(int32_t startSecond, int32_t endSecond) {
  int32_t seconds = endSecond - startSecond;
  if (seconds < 0) seconds += kSecondsPerDay;
  return seconds;
}

void RunChat(DoorKit& kit, RoundState& round, bool backToLookUp) {
  const bool clockRunning = round.inGame && round.started;
  const int32_t chatStart = RoundTimeOfDay(kit);
  ClearScreen(kit);
  SetColor(kit, 14, 1);
  SendText(kit, CenterText(kit, kBanner));
  SendLine(kit, "");
  ChatStream(kit);

  if (round.inGame) {
    if (clockRunning) {
      const int32_t seconds = ChatSeconds(chatStart, RoundTimeOfDay(kit));
      round.startTime = LaterBy(round.startTime, seconds);
      round.stopTime = LaterBy(round.stopTime, seconds);
    }
    RefreshBoard(kit, round);
    return;
  }
  if (backToLookUp) throw ChatToLookUp{};
}

}  // namespace game
