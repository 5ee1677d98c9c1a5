#include "doorkit/input.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/waits.h"
#include "doorkit/clock.h"
#include "doorkit/key_sequence.h"
#include "doorkit/kit_setup.h"
#include "doorkit/kit_text.h"
#include "doorkit/output.h"
#include "doorkit/platform/wait.h"
#include "doorkit/sysop_keys.h"
#include "doorkit/watch_node.h"

namespace doorkit {

namespace {

constexpr int kOneTickMs = 55;
constexpr int32_t kIdleUnitsPerDay = kKitTicksPerDay / 18;

}  // namespace

void FeedLocalKey(DoorKit& kit, platform::LocalKey key) {
  const bool extended = key.key.size() == 2 && key.key[0] == '\0';
  if (extended && !key.alt && kit.traps.trapped[static_cast<uint8_t>(key.key[1])]) {
    kit.traps.pending.push_back(static_cast<uint8_t>(key.key[1]));
  } else if (!key.key.empty()) {
    kit.localKeys.push_back(std::move(key));
  }
}

void PumpLocalKeys(DoorKit& kit) {
  PumpWatchers(kit);
  if (!kit.console) return;
  std::vector<platform::LocalKey> keys;
  kit.console->ReadKeys(keys);
  for (auto& key : keys) FeedLocalKey(kit, std::move(key));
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

namespace {

// The rest of a sequence the caller's terminal has begun normally comes in the same read; a tick
// is long enough for it to follow over any line, and short enough for the Escape key.
constexpr int kSequenceRestMs = kOneTickMs;

int64_t MsOfDay(DoorKit& kit) {
  const platform::LocalDateTime t = kit.bios->Now();
  return ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

// Milliseconds from the time of day since (in ms) until now, across midnight.
int64_t MsSince(DoorKit& kit, int64_t since) {
  constexpr int64_t kMsPerDay = 86400000;
  return (MsOfDay(kit) - since + kMsPerDay) % kMsPerDay;
}

}  // namespace

std::string ReadCallerKey(DoorKit& kit) {
  if (!kit.remoteKeys.empty()) {
    std::string key = std::move(kit.remoteKeys.front());
    kit.remoteKeys.pop_front();
    return key;
  }
  if (!kit.connection) return "";
  KeyAssembler assembler;
  std::vector<std::string> keys;
  int64_t escMs = 0;
  for (;;) {
    if (kit.connection->InputWaiting()) {
      const int b = kit.connection->ReadByte();
      if (b < 0) break;
      if (!SequenceOpen(assembler)) escMs = MsOfDay(kit);
      AssembleKey(assembler, static_cast<uint8_t>(b), keys);
      if (!SequenceOpen(assembler) && !keys.empty()) break;
      if (!SequenceOpen(assembler)) return "";  // a sequence dropped whole
      continue;
    }
    if (!SequenceOpen(assembler)) break;
    const int64_t waited = MsSince(kit, escMs);
    if (waited >= kSequenceRestMs || kit.connection->CarrierLost()) {
      AssembleTimeout(assembler, keys);
      break;
    }
    WaitForActivity(kit, static_cast<int>(kSequenceRestMs - waited));
  }
  if (keys.empty()) return "";
  for (std::size_t i = 1; i < keys.size(); ++i) kit.remoteKeys.push_back(std::move(keys[i]));
  return std::move(keys.front());
}

std::string PollKey(DoorKit& kit) {
  UpdateClock(kit, 0);
  // A key typed with Alt held is the sysop's, for the next check of the sysop keys.
  std::string key = AltHeld(kit) ? "" : ReadLocalKey(kit);
  if (!key.empty()) return key;
  return ReadCallerKey(kit);
}

int16_t KeyPending(DoorKit& kit) {
  CheckSysopKeys(kit);
  // The caller's waiting bytes count once they make a key: a sequence that is dropped whole is
  // none, so a wait for a key goes on waiting and a display does not stop for it.
  bool remote = !kit.remoteKeys.empty();
  // A flood of dropped sequences is taken a bounded piece at a time; the next look goes on.
  for (int dropped = 0; !remote && dropped < 64 && kit.connection && kit.connection->InputWaiting();
       ++dropped) {
    std::string key = ReadCallerKey(kit);
    if (key.empty()) continue;
    kit.remoteKeys.push_front(std::move(key));
    remote = true;
  }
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
  // The caller's cursor sequences already come from PollKey as the extended keys (key_sequence.h);
  // what is left here is the Escape key, which selects nothing.
  const std::string k = PollKey(kit);
  if (k == kKeyEsc) return "";
  for (std::string_view mapped : {kKeyUp, kKeyDown, kKeyRight, kKeyLeft, kKeyHome, kKeyEnd, kKeyDelete}) {
    if (k == mapped) return k;
  }
  if (k.size() == 2) return "";
  return k;
}

void FlushInput(DoorKit& kit) {
  kit.remoteKeys.clear();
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
  std::vector<int> fds = {kit.connection ? kit.connection->InputDescriptor() : -1,
                          kit.console ? kit.console->InputDescriptor() : -1};
  // The watchers' keys wake the node as the console's do, and so does a frame that is due.
  if (const int frameDue = AppendWatchDescriptors(kit, fds); frameDue >= 0) maxMs = std::min(maxMs, frameDue);
  platform::WaitReady(*kit.bios, fds, maxMs);
}

void PauseTicks(DoorKit& kit, int n) {
  FlushOutput(kit);
  PublishToWatchers(kit, true);  // the pause sleeps through any frame that falls due
  WaitTicks(*kit.bios, n);
}

}  // namespace doorkit
