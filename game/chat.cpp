#include "game/chat.h"

#include <string>

#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/watch_node.h"
#include "game/board.h"
#include "game/round_clock.h"

namespace game {

namespace {

using namespace doorkit;

constexpr int16_t kFirstLineColour = 12;   // light red
constexpr int16_t kSecondLineColour = 14;  // yellow
constexpr std::string_view kBanner =
    "     THE SYSOP WISHES TO CHAT WITH YOU A MOMENT     {ESC} to Exit Chat    ";

void ChatStream(DoorKit& kit) {
  int16_t colour = kFirstLineColour;
  std::string key;
  while (key != kKeyEsc) {
    key = WaitKey(kit);
    SetColor(kit, colour, 0);
    SendText(kit, key);
    if (key == "\r") {
      SendLine(kit, "");
      colour = colour == kFirstLineColour ? kSecondLineColour : kFirstLineColour;
    }
  }
}

}  // namespace

void RunChat(DoorKit& kit, RoundState& round, bool backToLookUp) {
  const bool clockRunning = ClockStarted(round);
  const int32_t chatStart = RoundTimeOfDay(kit);
  SetWatchActivity(kit, "sysop chat");
  ClearScreen(kit);
  SetColor(kit, 14, 1);
  SendText(kit, CenterText(kit, kBanner));
  SendLine(kit, "");
  ChatStream(kit);

  if (InGame(round)) {
    SetWatchActivity(kit, "puzzle");
    if (clockRunning) {
      const int32_t seconds = PlayingTime(chatStart, RoundTimeOfDay(kit));
      round.startTime = TimeOfDayAfter(round.startTime, seconds);
      round.stopTime = TimeOfDayAfter(round.stopTime, seconds);
    }
    RefreshBoard(kit, round);
    return;
  }
  if (backToLookUp) throw ChatToLookUp{};
}

}  // namespace game
