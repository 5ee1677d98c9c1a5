#include "doorkit/input.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <vector>

#include "common/waits.h"
#include "doorkit/clock.h"
#include "doorkit/key_sequence.h"
#include "doorkit/kit_setup.h"
#include "doorkit/kit_text.h"
#include "doorkit/node_log.h"
#include "doorkit/output.h"
#include "doorkit/platform/signals.h"
#include "doorkit/platform/wait.h"
#include "doorkit/sysop_keys.h"
#include "doorkit/watch_node.h"

namespace doorkit {

namespace {

constexpr int32_t kIdleUnitsPerDay = kKitTicksPerDay / 18;
// How long a lone ESC from the caller may wait for the rest of a cursor key: the rest of a
// sequence the caller's terminal has begun normally comes in the same read, and a whole one is read
// at once; this is long enough for the rest to follow over any line and short enough for the
// Escape key.
constexpr int kSequenceRestMs = 50;

// Milliseconds until the inactivity count (ticks div 18, a day of units added once midnight has
// passed) reaches unit.
int MsToIdleUnit(DoorKit& kit, int32_t unit) {
  const int32_t now = platform::Ticks(*kit.bios) / 18;
  const int32_t offset = now < kit.idle.idleStart ? kIdleUnitsPerDay : 0;
  if (now + offset >= unit) return 0;
  return platform::MsUntilTick(*kit.bios, static_cast<int64_t>(unit - offset) * 18);
}

// The next moment WaitInput acts on inactivity: the warning once more than limit - 30 units have
// passed, the end once more than limit.
int MsToIdleDeadline(DoorKit& kit, bool warned) {
  const int32_t end = kit.idle.idleStart + kit.idle.idleLimit + 1;
  const int32_t warn = kit.idle.idleStart + kit.idle.idleLimit - 29;
  return MsToIdleUnit(kit, warned ? end : std::min(warn, end));
}

// Bytes of the caller's that the last look or wait took in: the look has read what was ready, so the
// descriptor is not read again here (a connection without one, a test's, is asked).
bool CallerBytesInHand(DoorKit& kit) {
  if (!kit.connection) return false;
  if (kit.connection->InputHeld()) return true;
  return kit.connection->InputDescriptor() < 0 && kit.connection->InputWaiting();
}

// Something is in hand that the descriptors do not show: no wait may sleep over it.
bool InputInHand(DoorKit& kit) {
  return !kit.remoteKeys.empty() || !kit.localKeys.empty() || !kit.traps.pending.empty() ||
         platform::TerminationRequested() || CallerBytesInHand(kit);
}

// The keys the console has for the kit, now.
void TakeConsoleKeys(DoorKit& kit) {
  std::vector<platform::LocalKey> keys;
  kit.console->ReadKeys(keys);
  for (auto& key : keys) FeedLocalKey(kit, std::move(key));
}

}  // namespace

void WatchKitSources(DoorKit& kit) {
  platform::Wait& w = kit.wait;
  platform::AddWaitSource(
      w, [&kit] { return kit.connection ? kit.connection->InputDescriptor() : -1; },
      [&kit] {
        if (kit.connection) kit.connection->TakeArrived();
      });
  platform::AddWaitSource(w, platform::SignalDescriptor, platform::TakeSignals);
  platform::AddWaitSource(
      w, [&kit] { return kit.console ? kit.console->InputDescriptor() : -1; },
      [&kit] {
        if (kit.console) TakeConsoleKeys(kit);
      });
  // The call clock's next change (the minutes shown, the warning, the end).
  platform::AddWaitDeadline(w, [&kit] { return kit.bios ? MsToClockChange(kit) : -1; });
  // A carrier that shows nowhere by itself (a serial line's CD) is looked at again.
  platform::AddWaitDeadline(w, [&kit] {
    return kit.connection && kit.options.watchCarrier && kit.connection->CarrierCheckMs() > 0
               ? kit.connection->CarrierCheckMs()
               : -1;
  });
  // A key in hand on the console (a lone ESC) is settled once its time is up.
  platform::AddWaitDeadline(
      w, [&kit] { return kit.console ? kit.console->PendingMs() : -1; }, [&kit] { TakeConsoleKeys(kit); });
  platform::AddWaitDeadline(w, [&kit] { return InputInHand(kit) ? 0 : -1; });
}

void FeedLocalKey(DoorKit& kit, platform::LocalKey key) {
  const bool extended = key.key.size() == 2 && key.key[0] == '\0';
  if (extended && !key.alt && kit.traps.trapped[static_cast<uint8_t>(key.key[1])]) {
    kit.traps.pending.push_back(static_cast<uint8_t>(key.key[1]));
  } else if (!key.key.empty()) {
    kit.localKeys.push_back(std::move(key));
  }
}

void LookForInput(DoorKit& kit) {
  if (kit.bios) platform::RunWait(kit.wait, *kit.bios, 0);
}

bool AltHeld(DoorKit& kit) { return !kit.localKeys.empty() && kit.localKeys.front().alt; }

std::string ReadLocalKey(DoorKit& kit) {
  if (kit.localKeys.empty()) return "";
  std::string key = std::move(kit.localKeys.front().key);
  kit.localKeys.pop_front();
  return key;
}

void TrapKey(DoorKit& kit, uint8_t scan) { kit.traps.trapped[scan] = true; }

void DispatchTrappedKeys(DoorKit& kit) {
  LookForInput(kit);
  RunTrappedKeys(kit);
}

void RunTrappedKeys(DoorKit& kit) {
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
      const bool opening = !SequenceOpen(assembler);
      AssembleKey(assembler, static_cast<uint8_t>(b), keys);
      if (!SequenceOpen(assembler) && !keys.empty()) break;
      if (!SequenceOpen(assembler)) return "";  // a sequence dropped whole
      // The wait for the rest of a sequence counts from its ESC.
      if (opening) escMs = platform::MsOfDay(kit.bios->Now());
      continue;
    }
    if (!SequenceOpen(assembler)) break;
    const int64_t waited = platform::MsSince(*kit.bios, escMs);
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

std::string TakeFoundKey(DoorKit& kit) {
  // A key typed with Alt held is the sysop's, for the next check of the sysop keys.
  std::string key = AltHeld(kit) ? "" : ReadLocalKey(kit);
  if (!key.empty()) return key;
  return ReadCallerKey(kit);
}

namespace {

// Whether the last look or wait found a key on either side.
bool KeyInHand(DoorKit& kit) {
  // The caller's waiting bytes count once they make a key: a sequence that is dropped whole is
  // none, so a wait for a key goes on waiting and a display does not stop for it.
  bool remote = !kit.remoteKeys.empty();
  // A flood of dropped sequences is taken a bounded piece at a time; the next look goes on.
  for (int dropped = 0; !remote && dropped < 64 && CallerBytesInHand(kit); ++dropped) {
    std::string key = ReadCallerKey(kit);
    if (key.empty()) continue;
    kit.remoteKeys.push_front(std::move(key));  // before those its read left behind
    remote = true;
  }
  return !kit.localKeys.empty() || remote;
}

}  // namespace

std::string PollKey(DoorKit& kit) {
  UpdateClock(kit, 0);
  LookForInput(kit);
  return TakeFoundKey(kit);
}

int16_t KeyPending(DoorKit& kit) {
  CheckSysopKeys(kit);  // after a look at every source
  return KeyInHand(kit) ? 1 : 0;
}

void WaitInput(DoorKit& kit) {
  if (kit.callerCharset == platform::CallerCharset::Auto) SettleCallerCharset(kit, platform::kCharsetProbeMs);
  kit.idle.idleStart = platform::Ticks(*kit.bios) / 18;
  bool warned = false;
  if (KeyPending(kit) != 0) return;
  for (;;) {
    // The time slice given up: asleep until input comes or something is due. What the wait found
    // is in the buffers: the steps after it look at those, not at the sources again, so that a
    // caller's key goes from the wake-up to its echo with no second poll.
    WaitForActivity(kit, MsToIdleDeadline(kit, warned));
    HandleSysopKeys(kit);
    kit.idle.idleNow = platform::Ticks(*kit.bios) / 18;
    UpdateClock(kit, 0);
    RefreshMinutesLeft(kit);
    if (kit.idle.idleNow - kit.idle.idleStart < 0) kit.idle.idleNow += kIdleUnitsPerDay;
    const int32_t idle = kit.idle.idleNow - kit.idle.idleStart;
    if (idle > kit.idle.idleLimit - 30 && !warned) {
      Beep(kit);
      SendLine(kit, kit.texts.idleWarning);
      warned = true;
    }
    if (idle > kit.idle.idleLimit) {
      NoteEnding(kit, "inactivity");
      SendLine(kit, kit.texts.idleEnding);
      PauseTicks(kit, 54);
      HangUp(kit);
      ExitDoor(kit);
    }
    if (KeyInHand(kit)) return;
  }
}

std::string WaitKey(DoorKit& kit) {
  UpdateClock(kit, 0);
  for (;;) {
    WaitInput(kit);
    std::string key = TakeFoundKey(kit);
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
  LookForInput(kit);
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
        EchoText(kit, kEraseBack);
      }
    } else if (static_cast<int>(result.size()) < maxLen) {
      EchoText(kit, std::string_view(&k, 1));
      result += k;
    }
  }
}

void WaitForActivity(DoorKit& kit, int maxMs) {
  FlushOutput(kit);
  platform::RunWait(kit.wait, *kit.bios, std::min(maxMs, kNothingDueMs));
}

WaitStopwatch::WaitStopwatch(DoorKit& kit)
    : steady_(std::chrono::steady_clock::now()), bios_(platform::MsOfDay(kit.bios->Now())) {}

int64_t WaitStopwatch::Passed(DoorKit& kit) const {
  if (!kit.bios->Driven()) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - steady_)
        .count();
  }
  return platform::MsSince(*kit.bios, bios_);
}

void PauseTicks(DoorKit& kit, int n) {
  FlushOutput(kit);
  PublishToWatchers(kit, true);  // the pause sleeps through any frame that falls due
  WaitTicks(*kit.bios, SettleCallerCharsetInPause(kit, n));
}

}  // namespace doorkit
