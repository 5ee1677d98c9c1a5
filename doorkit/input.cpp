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
#include "doorkit/output.h"
#include "doorkit/platform/signals.h"
#include "doorkit/platform/wait.h"
#include "doorkit/sysop_keys.h"
#include "doorkit/watch_node.h"

namespace doorkit {

namespace {

constexpr int32_t kIdleUnitsPerDay = kKitTicksPerDay / 18;
// The steps of a wait on a driven clock: one BIOS tick.
constexpr int kDrivenStepMs = 55;
// How long a lone ESC from the caller may wait for the rest of a cursor key.
constexpr int kEscapeWaitMs = 50;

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

// The rest of a sequence the caller's terminal has begun normally comes in the same read, and a
// whole one is read at once; a lone ESC waits this long for more, long enough for the rest to
// follow over any line and short enough for the Escape key.
constexpr int kSequenceRestMs = kEscapeWaitMs;

int64_t MsOfDay(DoorKit& kit) {
  const platform::LocalDateTime t = kit.bios->Now();
  return ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

// Milliseconds from the time of day since (in ms) until now, across midnight.
int64_t MsSince(DoorKit& kit, int64_t since) {
  constexpr int64_t kMsPerDay = 86400000;
  return (MsOfDay(kit) - since + kMsPerDay) % kMsPerDay;
}

// A key read ahead goes before those its read left behind.
void KeepKeyFirst(DoorKit& kit, std::string key) {
  // Onto an empty list at its back: a deque grows a block at its front for every push there.
  if (kit.remoteKeys.empty()) {
    kit.remoteKeys.push_back(std::move(key));
  } else {
    kit.remoteKeys.push_front(std::move(key));
  }
}

// The last wait ended for the caller's bytes, and nothing else wants a look first: no local key,
// no trapped key, no signal, no watcher.
bool CallerKeyAlone(const DoorKit& kit) {
  return kit.wokeForCallerOnly && kit.localKeys.empty() && kit.traps.pending.empty() &&
         !platform::TerminationRequested();
}

// The caller's key that woke the wait, taken on the short way when it is all that came: no local
// key, no trapped key, no signal, no watcher. What the long way looks at before it hands out a
// key (the sysop's keys, the carrier, the clock, the inactivity count) then comes right after:
// with the key's echo (EchoText) or the program's next look for a key, so that the echo does not
// wait for it. A look that found nothing for the short way leaves everything to the long way.
bool TakeWakingKey(DoorKit& kit) {
  if (!CallerKeyAlone(kit)) return false;
  if (kit.remoteKeys.empty()) {
    if (!kit.connection || !kit.connection->InputWaiting()) return false;
    std::string key = ReadCallerKey(kit);
    if (key.empty()) return false;
    KeepKeyFirst(kit, std::move(key));
    // The rest of a sequence may have been waited for: whatever came meanwhile goes the long way.
    if (!CallerKeyAlone(kit)) return false;
  }
  kit.quickKey = true;
  return true;
}

// The key TakeWakingKey took, if nothing has come before it since.
bool TakeQuickKey(DoorKit& kit, std::string& key) {
  if (!kit.quickKey) return false;
  kit.quickKey = false;
  if (kit.remoteKeys.empty() || !kit.localKeys.empty() || !kit.traps.pending.empty()) return false;
  key = std::move(kit.remoteKeys.front());
  kit.remoteKeys.pop_front();
  return true;
}

}  // namespace

std::string ReadCallerKey(DoorKit& kit) {
  if (!kit.remoteKeys.empty()) {
    kit.quickKey = false;
    std::string key = std::move(kit.remoteKeys.front());
    kit.remoteKeys.pop_front();
    return key;
  }
  if (!kit.connection) return "";
  KeyAssembler assembler;
  // The kit's own list, kept between keys: no allocation on the way from a key to its echo.
  std::vector<std::string>& keys = kit.assembledKeys;
  keys.clear();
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
      if (opening) escMs = MsOfDay(kit);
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
  // A key the caller has seen echoed comes before any other: its echo is the next output.
  if (kit.connection && kit.connection->EchoOwed()) {
    std::string key = ReadCallerKey(kit);
    if (!key.empty()) return key;
  }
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
    KeepKeyFirst(kit, std::move(key));
    remote = true;
  }
  PumpLocalKeys(kit);
  if (!kit.localKeys.empty()) return 1;
  return remote ? 1 : 0;
}

void WaitInput(DoorKit& kit) {
  if (kit.callerCharset == platform::CallerCharset::Auto) SettleCallerCharset(kit, platform::kCharsetProbeMs);
  kit.idle.idleStart = platform::Ticks(*kit.bios) / 18;
  bool warned = false;
  for (;;) {
    if (KeyPending(kit) != 0) return;
    // The time slice given up: asleep until input comes or something is due.
    WaitForActivity(kit, MsToIdleDeadline(kit, warned));
    if (TakeWakingKey(kit)) return;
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
  if (std::string key; TakeQuickKey(kit, key)) return key;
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
  kit.quickKey = false;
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
  // A key this field takes is echoed as it is typed (in capitals for a field of capitals): the
  // connection may send that echo the moment the key arrives.
  platform::EchoAhead echo;
  // However the field is left, no later wait echoes for it.
  struct EchoAheadEnds {
    DoorKit& kit;
    ~EchoAheadEnds() { kit.echoAhead.reset(); }
  } ends{kit};
  for (int b = 0x20; b < 0x7f; ++b) {
    const char c = static_cast<char>(b);
    echo.echo[static_cast<std::size_t>(b)] = upper ? UpperAscii(std::string_view(&c, 1))[0] : c;
  }
  for (;;) {
    echo.room = maxLen - static_cast<int>(result.size());
    echo.erase = result.empty() ? "" : kEraseBack;
    kit.echoAhead = echo;
    WaitInput(kit);
    std::string key = WaitKey(kit);
    kit.echoAhead.reset();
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

int MsToNextDue(DoorKit& kit, int maxMs) {
  int ms = std::min(maxMs, kNothingDueMs);
  ms = std::min(ms, MsToClockChange(kit));
  if (kit.connection && kit.connection->CarrierCheckMs() > 0 && kit.options.watchCarrier)
    ms = std::min(ms, kit.connection->CarrierCheckMs());
  if (kit.console && kit.console->PendingMs() >= 0) ms = std::min(ms, kit.console->PendingMs());
  return std::max(ms, 0);
}

namespace {

// Whether this wait can sleep in one blocking read of the caller: something is due (a wait of no
// time only looks), nothing is already waiting to be handled, and the connection can block.
bool SleepsInCallersRead(DoorKit& kit, const std::vector<int>& fds, int ms) {
  return ms > 0 && fds[0] >= 0 && fds.size() <= platform::kMaxWaitDescriptors && kit.remoteKeys.empty() &&
         kit.localKeys.empty() && kit.traps.pending.empty() && !platform::TerminationRequested() &&
         kit.connection->CanBlockOnInput();
}

}  // namespace

// Hot: on the way from a key to its echo, kept beside the connection's part of it.
[[gnu::hot]] void WaitForActivity(DoorKit& kit, int maxMs) {
  FlushOutput(kit);
  // The kit's own list, kept between waits: no allocation on the way from a key to its echo.
  std::vector<int>& fds = kit.waitDescriptors;
  fds.assign({kit.connection ? kit.connection->InputDescriptor() : -1,
              kit.console ? kit.console->InputDescriptor() : -1, platform::SignalWakeDescriptor()});
  // The watchers' keys wake the node as the console's do, and so does a frame that is due.
  if (const int frameDue = AppendWatchDescriptors(kit, fds); frameDue >= 0) maxMs = std::min(maxMs, frameDue);
  std::array<bool, platform::kMaxWaitDescriptors> seen{};
  const std::span<bool> ready(seen.data(), std::min(fds.size(), seen.size()));
  const int ms = MsToNextDue(kit, maxMs);
  // A field waiting for the caller's key sleeps in the read of it, the rest watched beside: the key
  // wakes the read itself, and its echo goes out before anything else runs.
  bool readBlocked = false;
  if (!kit.bios->Driven() && kit.echoAhead && SleepsInCallersRead(kit, fds, ms) &&
      platform::SideWatchBegin(kit.sideWatch, std::span<const int>(fds).subspan(1),
                               kit.waitDescriptorsChanged, ms)) {
    readBlocked = true;
    const int echoed = kit.connection->ReadBlocking(kit.sideWatch, &*kit.echoAhead);
    platform::SideWatchEnd(kit.sideWatch, ready.subspan(1));
    ready[0] = echoed >= 0;
    if (echoed > 0) kit.echoAhead.reset();
  } else if (!kit.bios->Driven()) {
    platform::SideWatchRest(kit.sideWatch);
    platform::WaitReady(*kit.bios, fds, ms, ready);
  } else {
    // A driven clock cannot be woken by what a test hands in while it moves the clock on: it is
    // moved on a tick at a time, and the wait ends once anything has come, as poll() would.
    for (int left = ms;;) {
      const int step = std::min(left, kDrivenStepMs);
      if (platform::WaitReady(*kit.bios, fds, step, ready)) break;
      left -= step;
      if (left <= 0) break;
      PumpLocalKeys(kit);
      if (!kit.localKeys.empty() || !kit.traps.pending.empty()) break;
      if (kit.connection && fds[0] < 0 && kit.connection->InputWaiting()) break;
    }
  }
  // What the wait saw of each side: a side found empty is not read again until it is ready, so the
  // checks after the wait make no reads that can only fail.
  kit.wokeForCallerOnly = fds[0] >= 0 && ready[0] && fds.size() <= ready.size() &&
                          std::none_of(ready.begin() + 1, ready.end(), [](bool r) { return r; });
  if (fds[0] >= 0 && !readBlocked) kit.connection->InputSeen(ready[0]);
  // The caller's key alone woke the wait: a field's echo of it goes out before anything else is
  // looked at. The key is still read and handled as every key is.
  if (!readBlocked && kit.echoAhead && kit.remoteKeys.empty() && CallerKeyAlone(kit)) {
    if (kit.connection->ReadEchoingAhead(*kit.echoAhead) > 0) kit.echoAhead.reset();
  }
  if (fds[1] >= 0) kit.console->InputSeen(ready[1]);
  if (ready[2]) platform::DrainSignalWake();
  if (fds.size() > 3) {
    bool watchReady = false;
    for (std::size_t i = 3; i < ready.size(); ++i) watchReady = watchReady || ready[i];
    WatchDescriptorsSeen(kit, watchReady || fds.size() > ready.size());
  }
}

WaitStopwatch::WaitStopwatch(DoorKit& kit)
    : steady_(std::chrono::steady_clock::now()), bios_(MsOfDay(kit.bios->Now())) {}

int64_t WaitStopwatch::Passed(DoorKit& kit) const {
  if (!kit.bios->Driven()) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - steady_)
        .count();
  }
  const int64_t ms = MsOfDay(kit.bios->Now()) - bios_;
  return ms < 0 ? ms + 86'400'000 : ms;
}

int64_t WaitStopwatch::MsOfDay(const platform::LocalDateTime& t) {
  return (t.hour * 3600 + t.minute * 60 + t.second) * int64_t{1000} + t.millisecond;
}

void PauseTicks(DoorKit& kit, int n) {
  FlushOutput(kit);
  PublishToWatchers(kit, true);  // the pause sleeps through any frame that falls due
  WaitTicks(*kit.bios, SettleCallerCharsetInPause(kit, n));
}

}  // namespace doorkit
