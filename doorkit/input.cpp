#include "doorkit/input.h"

#include <array>
#include <vector>

#include "common/waits.h"
#include "doorkit/clock.h"
#include "doorkit/kit_setup.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"
#include "doorkit/platform/wait.h"
#include "doorkit/sysop_keys.h"

namespace doorkit {

namespace {

constexpr int kOneTickMs = 55;
constexpr int32_t kIdleUnitsPerDay = kKitTicksPerDay / 18;

}  // namespace

void PumpLocalKeys(DoorKit& kit) {
  if (!kit.console) return;
  std::vector<platform::LocalKey> keys;
  kit.console->ReadKeys(keys);
  for (auto& key : keys) {
    const bool extended = key.key.size() == 2 && key.key[0] == '\0';
    if (extended && !key.alt && kit.traps.trapped[static_cast<uint8_t>(key.key[1])]) {
      kit.traps.pending.push_back(static_cast<uint8_t>(key.key[1]));
    } else if (!key.key.empty()) {
      kit.localKeys.push_back(std::move(key));
    }
  }
}

bool AltHeld(DoorKit& kit) {
  PumpLocalKeys(kit);
  return !kit.localKeys.empty() && kit.localKeys.front().alt;
}

std::string ReadLocalKey(DoorKit& kit) {
  PumpLocalKeys(kit);
  if (kit.localKeys.empty()) return "";
  std::string key = std::move(kit.localKeys.front().key);
  kit.localKeys.pop_front();
  return key;
}

void TrapKey(DoorKit& kit, uint8_t scan) { kit.traps.trapped[scan] = true; }

void DispatchTrappedKeys(DoorKit& kit) {
  PumpLocalKeys(kit);
  while (!kit.traps.pending.empty()) {
    const uint8_t scan = kit.traps.pending.front();
    kit.traps.pending.pop_front();
    if (kit.traps.running[scan] || !kit.traps.handler) continue;
    kit.traps.running[scan] = true;
    try {
      kit.traps.handler(scan);
    } catch (...) {
      kit.traps.running[scan] = false;
      throw;
    }
    kit.traps.running[scan] = false;
  }
}

std::string PollKey(DoorKit& kit) {
  UpdateClock(kit, 0);
  // A key typed with Alt held is the sysop's, for the next check of the sysop keys.
  std::string key = AltHeld(kit) ? "" : ReadLocalKey(kit);
  if (!key.empty()) return key;
  if (kit.connection && kit.connection->InputWaiting()) {
    const int b = kit.connection->ReadByte();
    if (b >= 0) return std::string(1, static_cast<char>(b));
  }
  return "";
}

int16_t KeyPending(DoorKit& kit) {
  CheckSysopKeys(kit);
  const bool remote = kit.connection && kit.connection->InputWaiting();
  PumpLocalKeys(kit);
  if (!kit.localKeys.empty()) return 1;
  return remote ? 1 : 0;
}

void WaitInput(DoorKit& kit) {
  kit.idle.idleStart = platform::Ticks(*kit.bios) / 18;
  bool warned = false;
  for (;;) {
    if (KeyPending(kit) != 0) return;
    WaitForActivity(kit, kOneTickMs);  // the time slice given up: asleep until input or a tick
    CheckSysopKeys(kit);
    kit.idle.idleNow = platform::Ticks(*kit.bios) / 18;
    UpdateClock(kit, 0);
    if (kit.idle.idleNow - kit.idle.idleStart < 0) kit.idle.idleNow += kIdleUnitsPerDay;
    const int32_t idle = kit.idle.idleNow - kit.idle.idleStart;
    if (idle > kit.idle.idleLimit - 30 && !warned) {
      Beep(kit);
      SendLine(kit, kit.texts.idleWarning);
      warned = true;
    }
    if (idle > kit.idle.idleLimit) {
      SendLine(kit, kit.texts.idleEnding);
      PauseTicks(kit, 54);
      HangUp(kit);
      ExitDoor(kit);
    }
  }
}

std::string WaitKey(DoorKit& kit) {
  UpdateClock(kit, 0);
  for (;;) {
    WaitInput(kit);
    std::string key = PollKey(kit);
    if (!key.empty()) return key;
  }
}

std::string PollKeyMapped(DoorKit& kit) {
  const std::string k = PollKey(kit);
  if (k != kKeyEsc) {
    for (std::string_view mapped : {kKeyUp, kKeyDown, kKeyRight, kKeyLeft, kKeyHome, kKeyEnd, kKeyDelete}) {
      if (k == mapped) return k;
    }
    if (k.size() == 2) return "";
    return k;
  }
  PauseTicks(kit, 1);
  if (KeyPending(kit) == 0) return "";
  if (WaitKey(kit) != "[") return "";
  const std::string c2 = WaitKey(kit);
  if (c2 == "A") return std::string(kKeyUp);
  if (c2 == "B") return std::string(kKeyDown);
  if (c2 == "C") return std::string(kKeyRight);
  if (c2 == "D") return std::string(kKeyLeft);
  if (c2 == "H") return std::string(kKeyHome);
  if (c2 == "K") return std::string(kKeyEnd);
  return "";
}

void FlushInput(DoorKit& kit) {
  if (kit.connection) kit.connection->FlushInput();
  PumpLocalKeys(kit);
  kit.localKeys.clear();
}

void InputField(DoorKit& kit, std::string_view prompt, std::string& result, int16_t fg, int16_t bg,
                int16_t& maxLen) {
  const auto oldFg = static_cast<int16_t>(kit.ansi.attribute % 16);
  const auto oldBg = static_cast<int16_t>(kit.ansi.attribute / 16);
  SendText(kit, prompt);
  result.clear();
  bool upper = false;
  if (maxLen < 0) {
    maxLen = static_cast<int16_t>(-maxLen);
    upper = true;
  }
  SetColor(kit, fg, bg);
  SendText(kit, std::string(static_cast<std::size_t>(maxLen), ' ') + "\x1b[" + IntText(maxLen) + "D");
  for (;;) {
    WaitInput(kit);
    std::string key = WaitKey(kit);
    char k = key[0];
    if (upper) k = UpperAscii(std::string_view(&k, 1))[0];
    if (k == '\0') continue;
    if (k == '\r') {
      SetColor(kit, oldFg, oldBg);
      NewLines(kit, 1);
      return;
    }
    if (k == '\x1b') {
      BackSpaces(kit, static_cast<int16_t>(result.size()));
      result.clear();
    } else if (k == '\b' || k == '\x7f') {
      // DEL is what most of today's terminals send for the backspace key.
      if (!result.empty()) {
        result.pop_back();
        BackSpaces(kit, 1);
      }
    } else if (static_cast<int>(result.size()) < maxLen) {
      SendText(kit, std::string(1, k));
      result += k;
    }
  }
}

void WaitForActivity(DoorKit& kit, int maxMs) {
  FlushOutput(kit);
  const std::array<int, 2> fds = {kit.connection ? kit.connection->InputDescriptor() : -1,
                                  kit.console ? kit.console->InputDescriptor() : -1};
  platform::WaitReady(*kit.bios, fds, maxMs);
}

void PauseTicks(DoorKit& kit, int n) {
  FlushOutput(kit);
  WaitTicks(*kit.bios, n);
}

}  // namespace doorkit
