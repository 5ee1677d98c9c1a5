// Keys from both sides as one stream: the sysop's keyboard first, then the caller's bytes. Every
// wait for a key supervises the call meanwhile (sysop keys, carrier, clock, inactivity) and
// sleeps in the platform's wait between its checks, so a waiting node costs next to nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/kit_state.h"

namespace doorkit {

// The key texts: a local extended key is NUL + its scan code.
inline constexpr std::string_view kKeyEsc = "\x1b";
inline constexpr std::string_view kKeyUp{"\0H", 2};
inline constexpr std::string_view kKeyDown{"\0P", 2};
inline constexpr std::string_view kKeyRight{"\0M", 2};
inline constexpr std::string_view kKeyLeft{"\0K", 2};
inline constexpr std::string_view kKeyHome{"\0G", 2};
inline constexpr std::string_view kKeyEnd{"\0O", 2};
inline constexpr std::string_view kKeyDelete{"\0S", 2};

// One key if one is waiting on either side, else "". The caller's escape sequences come whole
// (key_sequence.h): a cursor key as the local extended key, any other sequence as "" (dropped);
// only when a sequence has begun does it wait, at most a tick, for its rest.
std::string PollKey(DoorKit& kit);
// The next key of those the last look or wait found (the sysop's first), without looking again:
// the step right after a wait; "" when there is none.
std::string TakeFoundKey(DoorKit& kit);
// The caller's next key only, as PollKey takes it: one byte, a cursor key of a whole sequence,
// or "" (nothing waiting, or a sequence dropped whole).
std::string ReadCallerKey(DoorKit& kit);
// Non-zero when a key is waiting on either side (the sysop keys and carrier are checked first).
int16_t KeyPending(DoorKit& kit);
// Returns when a key is waiting; warns the caller of inactivity and ends the call at the limit.
void WaitInput(DoorKit& kit);
// Waits for one key and returns it.
std::string WaitKey(DoorKit& kit);
// PollKey with the caller's ANSI cursor sequences turned into the local cursor keys; other
// extended keys, and an ESC that starts no cursor sequence, give "".
std::string PollKeyMapped(DoorKit& kit);
// Discards the caller's waiting bytes and the local keys typed ahead.
void FlushInput(DoorKit& kit);
// A one-line input field of maxLen characters in fg on bg after prompt. A negative maxLen turns on
// upper-case mode and is made positive (the caller's variable changes).
void InputField(DoorKit& kit, std::string_view prompt, std::string& result, int16_t fg, int16_t bg,
                int16_t& maxLen);

// Registers the kit's own sources with its wait (the caller's connection, the console) and its
// deadlines (the call clock, a serial carrier's look, a console key in hand, input in hand).
void WatchKitSources(DoorKit& kit);
// Asks the wait, without sleeping, for what has come from every source: the caller's bytes, the
// console's keys and the keys of the watcher that holds the keyboard (the trapped function keys
// taken out as events).
void LookForInput(DoorKit& kit);
// One key of the local keyboard, wherever it was typed.
void FeedLocalKey(DoorKit& kit, platform::LocalKey key);
// True when the key at the head of the keyboard buffer was typed with Alt held (the buffer as the
// last look left it).
bool AltHeld(DoorKit& kit);
// The next key of the keyboard buffer ("" when none).
std::string ReadLocalKey(DoorKit& kit);

// Makes a local function key (by scan code) an event for kit.traps.handler.
void TrapKey(DoorKit& kit, uint8_t scan);
// Looks for input, then runs the handlers of trapped keys pressed since the last check; a key whose
// handler is running starts nothing.
void DispatchTrappedKeys(DoorKit& kit);
// The same without the look: the trapped keys the last look or wait found.
void RunTrappedKeys(DoorKit& kit);

// The longest sleep of a wait with nothing due: the clock is looked at again after it even if the
// system time was moved meanwhile. A wait that only watches passes it as its maxMs.
inline constexpr int kNothingDueMs = 10'000;

// Flushes output, draws the console, then sleeps in the kit's wait until a source has something,
// a signal comes, a deadline registered with the wait is due or maxMs (the waiting loop's own
// deadline: inactivity, the gauge, a display's pause, a lone ESC) pass, whichever is first.
void WaitForActivity(DoorKit& kit, int maxMs);
// Real time passed during a short wait: the steady clock, or the driven clock of a test (which
// only the waits move on).
class WaitStopwatch {
 public:
  explicit WaitStopwatch(DoorKit& kit);
  int64_t Passed(DoorKit& kit) const;

 private:
  std::chrono::steady_clock::time_point steady_;
  int64_t bios_;
};

// Flushes output, draws the console, then pauses n BIOS ticks.
void PauseTicks(DoorKit& kit, int n);

}  // namespace doorkit
