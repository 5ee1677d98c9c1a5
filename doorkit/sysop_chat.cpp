#include "doorkit/sysop_chat.h"

#include <limits>
#include <string>

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/sysop_keys.h"

namespace doorkit {

namespace {

constexpr std::size_t kLineWidth = 79;

constexpr char kEnter = 13;
constexpr char kBackspace = 8;
constexpr char kDelete = 127;  // what most terminals send for the backspace key
constexpr char kEscape = 27;

enum class Side { None, Sysop, Caller };

struct ChatKey {
  std::string key;
  Side from = Side::None;
};

// The sysop's key first; the caller's byte waits for the next round rather than being lost.
// A key typed with Alt is left for CheckSysopKeys.
ChatKey NextKey(DoorKit& kit) {
  if (!AltHeld(kit)) {
    if (std::string key = ReadLocalKey(kit); !key.empty()) return {std::move(key), Side::Sysop};
  }
  // The caller's escape sequences come whole and type nothing here, a cursor key included.
  if (std::string key = ReadCallerKey(kit); key.size() == 1) return {std::move(key), Side::Caller};
  return {};
}

// A line longer than 79 bytes breaks at its last blank: the word in progress is taken back and
// goes on the next line. A line without a blank simply runs on.
void AppendToLine(DoorKit& kit, std::string& line, char c) {
  line += c;
  if (line.size() <= kLineWidth) {
    SendText(kit, std::string(1, c));
    return;
  }
  const std::size_t blank = line.rfind(' ');
  if (blank == std::string::npos) {
    line.clear();
    SendText(kit, std::string(1, c));
    return;
  }
  // The blank's position counted from 1 is blank + 1; the bytes after it on the screen are the
  // ones up to column 79 (the new byte is not shown yet).
  BackSpaces(kit, static_cast<int16_t>(static_cast<int>(kLineWidth) - static_cast<int>(blank + 1)));
  NewLines(kit, 1);
  line.erase(0, blank + 1);
  SendText(kit, line);
}

}  // namespace

void SysopChat(DoorKit& kit) {
  StopClock(kit);
  // While the clock stands still the time cannot run out; ResumeClock gives the saved minutes
  // from the moment the chat ends.
  kit.clock.limitTicks = std::numeric_limits<int32_t>::max() / 2;
  kit.chatBlocked = true;
  SendLine(kit, kit.texts.chatBanner);
  ShowLocal(kit, kit.texts.chatHint);
  SendLine(kit, kit.texts.chatGreeting);
  FlushInput(kit);

  std::string line;
  Side last = Side::None;
  for (;;) {
    CheckSysopKeys(kit);
    const ChatKey k = NextKey(kit);
    if (k.from == Side::None) {
      if (!AltHeld(kit)) WaitForActivity(kit, kNothingDueMs);
      continue;
    }
    if (k.from != last) {
      SendText(kit, k.from == Side::Sysop ? kit.texts.chatSysopPrefix : kit.texts.chatCallerPrefix);
      last = k.from;
    }
    if (k.key.size() != 1) continue;  // the local extended keys
    const char c = k.key[0];
    if (c == kEnter) {
      line.clear();
      NewLines(kit, 1);
    } else if (c == kBackspace || c == kDelete) {
      if (!line.empty()) {
        line.pop_back();
        BackSpaces(kit, 1);
      }
    } else if (c == kEscape) {
      if (k.from == Side::Sysop) break;
    } else if (static_cast<unsigned char>(c) >= 32) {
      AppendToLine(kit, line, c);
    }
    // Other control bytes are dropped: echoed, they would move either screen's cursor behind the
    // line's back.
  }

  SendLine(kit, kit.texts.chatEnd);
  kit.screenDisturbed = true;
  kit.chatBlocked = false;
  ResumeClock(kit);
  ResetIdleTimer(kit);
}

}  // namespace doorkit
