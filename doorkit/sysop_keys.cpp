#include "doorkit/sysop_keys.h"
#include "doorkit/status_rows.h"

#include <algorithm>

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/kit_setup.h"
#include "doorkit/node_log.h"
#include "doorkit/output.h"
#include "doorkit/platform/shell.h"
#include "doorkit/platform/signals.h"
#include "doorkit/sysop_chat.h"

namespace doorkit {

namespace {

enum AltScan : uint8_t {
  kAltR = 19,
  kAltH = 35,
  kAltJ = 36,
  kAltX = 45,
  kAltC = 46,
  kAltMinus = 130,
  kAltEquals = 131,
};

// The sysop's shell runs on the console's terminal, not in the local screen: that keeps the
// picture of the caller's screen, and is given back whole when the shell ends. The caller is told
// before and after; the clock runs on meanwhile.
void DosShell(DoorKit& kit) {
  if (!kit.console || !kit.console->Present()) return;  // no terminal, no shell
  struct ShellFlag {
    bool& active;
    explicit ShellFlag(bool& flag) : active(flag) { active = true; }
    ~ShellFlag() { active = false; }
  } shellFlag(kit.shellActive);
  SendLine(kit, "\r\n" + kit.texts.shellNotice);
  FlushOutput(kit);
  // The caller hears the same return notice whether or not a shell ran.
  static_cast<void>(platform::RunConsoleShell(*kit.console, platform::ShellProgram(),
                                              "\r\n" + kit.texts.shellLocalNotice,
                                              kit.options.shellPromptRow));
  kit.screenDisturbed = true;
  UpdateClock(kit, 1);
  UpdateClock(kit, 0);
  SendLine(kit, "\r\n" + kit.texts.shellReturnNotice + "\r\n");
}

void ActOnSysopKey(DoorKit& kit, uint8_t scan) {
  switch (scan) {
    case kAltR:
    case kAltX:
      if (!kit.options.exitKeysToBbs) break;
      NoteEnding(kit, "returned to the BBS by the sysop (Alt+X or Alt+R)");
      ExitDoor(kit);
    case kAltH:
      NoteEnding(kit, "hung up by the sysop (Alt+H)");
      HangUp(kit);
      FlushOutput(kit);  // a local session has no line to hold low: the message is drawn before the end
      ExitDoor(kit);
    case kAltMinus:  // a minute taken from the caller
      if (kit.options.timeKeys && kit.clockRunning) {
        kit.idle.idleStart = platform::Ticks(*kit.bios) / 18;
        kit.clock.startTicks -= kSysopMinuteTicks;
      }
      break;
    case kAltEquals:  // a minute given
      if (kit.options.timeKeys && kit.clockRunning) {
        ResetIdleTimer(kit);
        // In the call's first minute the start cannot move past now: the elapsed time would turn
        // negative and be taken for a midnight passed, which ends the call. The rest of the
        // minute goes on the limit.
        const int32_t moved = std::min(kSysopMinuteTicks, ElapsedTicks(kit));
        kit.clock.startTicks += moved;
        kit.clock.limitTicks += kSysopMinuteTicks - moved;
      }
      break;
    case kAltJ:
      DosShell(kit);
      break;
    case kAltC:
      ResetIdleTimer(kit);
      if (!kit.chatBlocked) SysopChat(kit);
      break;
    default:
      break;  // any other key read here is discarded
  }
}

}  // namespace

void CheckSysopKeys(DoorKit& kit) {
  LookForInput(kit);
  HandleSysopKeys(kit);
}

namespace {

// The call is over from the caller's side: a request to end, or the line gone while it is watched.
bool CallGone(DoorKit& kit) {
  if (platform::TerminationRequested()) return true;
  return kit.options.watchCarrier && !kit.localMode &&
         (kit.portFailed || (kit.connection && kit.connection->CarrierLost()));
}

}  // namespace

void HandleSysopKeys(DoorKit& kit) {
  RunTrappedKeys(kit);
  bool lost = CallGone(kit);
  // Every key typed with Alt that heads the keyboard buffer: keys that came in one burst (a
  // repeating Alt+=) are all the sysop's, and none of them may reach the game as a key.
  bool acted = false;
  while (!kit.shellActive && AltHeld(kit)) {
    const std::string key = ReadLocalKey(kit);
    if (key.size() == 2) ActOnSysopKey(kit, static_cast<uint8_t>(key[1]));
    acted = true;
  }
  // A key acted on may have taken a while (the sysop's shell): the line is looked at again after it.
  if (!lost && acted) lost = CallGone(kit);
  if (lost) CarrierLost(kit);
}

void CarrierLost(DoorKit& kit) {
  NoteEnding(kit,
             platform::TerminationRequested() ? "ended by a signal (SIGHUP or SIGTERM)" : "carrier lost");
  StatusMessage(kit, kit.texts.carrierLostStatus);
  RunCallEndHook(kit, CallEnd::CarrierLost);
  PauseTicks(kit, kit.options.carrierLostTicks);
  ExitDoor(kit);
}

void RunCallEndHook(DoorKit& kit, CallEnd end) {
  if (kit.callEnding || kit.ending || !kit.beforeCallEnds) return;
  kit.callEnding = true;
  kit.beforeCallEnds(end);
}

}  // namespace doorkit
