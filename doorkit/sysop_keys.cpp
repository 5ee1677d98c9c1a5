#include "doorkit/sysop_keys.h"

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/kit_setup.h"
#include "doorkit/platform/signals.h"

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

void ActOnSysopKey(DoorKit& kit, uint8_t scan) {
  switch (scan) {
    case kAltR:
    case kAltX:
      if (Option(kit, 12) == 1) ExitDoor(kit);
      break;
    case kAltH:
      HangUp(kit);
      ExitDoor(kit);
    case kAltMinus:  // a minute taken from the caller
      if (Option(kit, 14) == 1 && Option(kit, 9) != 0) {
        kit.idle.idleStart = platform::Ticks(*kit.bios) / 18;
        kit.clock.startTicks -= kSysopMinuteTicks;
      }
      break;
    case kAltEquals:  // a minute given
      if (Option(kit, 14) == 1 && Option(kit, 9) != 0) {
        ResetIdleTimer(kit);
        kit.clock.startTicks += kSysopMinuteTicks;
      }
      break;
    case kAltC:
      ResetIdleTimer(kit);
      break;
    default:
      break;  // any other key read here is discarded
  }
}

}  // namespace

void CheckSysopKeys(DoorKit& kit) {
  DispatchTrappedKeys(kit);
  bool lost = platform::TerminationRequested();
  if (Option(kit, 7) == 1 && !kit.localMode) {
    lost = lost || kit.portFailed || (kit.connection && kit.connection->CarrierLost());
  }
  if (!kit.shellActive && AltHeld(kit)) {
    const std::string key = ReadLocalKey(kit);
    if (key.size() == 2) ActOnSysopKey(kit, static_cast<uint8_t>(key[1]));
  }
  if (lost) CarrierLost(kit);
}

void CarrierLost(DoorKit& kit) {
  StatusMessage(kit, Text(kit, 15));
  PauseTicks(kit, Option(kit, 4));
  ExitDoor(kit);
}

}  // namespace doorkit
