#include "doorkit/kit_setup.h"

#include <cstdio>

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/platform/files.h"
#include "doorkit/sysop_keys.h"

namespace doorkit {

namespace {

// Opens the caller's connection and the console for a remote or local session. A connection that
// cannot be opened leaves the kit without one and marks the call as lost, so that the first check
// of the carrier ends the session the way a dropped line would.
void OpenPlatform(DoorKit& kit, int16_t& commMode, int16_t flowControl,
                  const platform::ConnectionHint& hint) {
  bool callerOnStdio = false;
  if (!kit.localMode && !kit.connection) {
    const platform::ConnectionChoice choice = platform::ChooseConnection(hint, flowControl);
    if (choice.kind == platform::ConnectionKind::None) {
      kit.localMode = true;
    } else {
      callerOnStdio = choice.kind == platform::ConnectionKind::Stdio;
      std::string error;
      kit.connection = platform::OpenConnection(choice, &error);
      if (!kit.connection) {
        kit.portFailed = true;
        // Standard error may be the caller's line when the caller is on standard input/output.
        if (!callerOnStdio)
          std::fprintf(stderr, "The caller's connection cannot be opened: %s\n", error.c_str());
      }
    }
  }
  if (!kit.bios) {
    kit.ownedBios = platform::MakeSystemClock();
    kit.bios = kit.ownedBios.get();
  }
  if (!kit.console) kit.console = platform::OpenConsole(callerOnStdio);

  if (kit.localMode) {
    commMode = -1;
    kit.portState = PortState::None;
    kit.connection.reset();
    return;
  }
  // The caller on standard input and output is the BBS's own driver at work: the counterpart of
  // a FOSSIL driver answering.
  const bool driver = commMode == 0 && kit.connection && kit.connection->IsBbsDriver();
  if (driver) {
    kit.text[32] += " (Fossil)";
    kit.portState = PortState::Driver;
  } else {
    commMode = 1;
    kit.portState = PortState::Direct;
  }
}

}  // namespace

void InitDoor(DoorKit& kit, const KitTexts& texts, const KitOptions& options, int16_t& commMode,
              int16_t flowControl, int16_t& irqStatus, const platform::ConnectionHint& hint) {
  (void)irqStatus;  // the serial device's interrupt is the operating system's business here
  platform::VideoClear(kit.video, 7);  // 1
  kit.text = texts;                    // 2
  kit.option = options;
  kit.screenLength = Option(kit, 6);  // 3
  if (kit.screenLength > 24) {
    kit.screenLength = 25;
    Option(kit, 17) = 0;
  }
  if (kit.screenLength < 1) kit.screenLength = 1;
  // 4-6: the colour strings are constants of the output core; there is no multitasker to ask and
  // the local screen is always the colour one.
  ResetLocalScreen(kit.ansi, kit.screenLength);  // 7
  kit.idle.idleLimit = Option(kit, 3);           // 9
  kit.pauseMode = 1;
  kit.portNumber = static_cast<int16_t>(IntegerValue(Text(kit, 33)));  // 10
  kit.emulation = static_cast<int16_t>(IntegerValue(Text(kit, 34)));
  kit.ansi.avatarEnabled = Option(kit, 19) == 1;
  kit.localMode = kit.portNumber == 0;             // 12
  OpenPlatform(kit, commMode, flowControl, hint);  // 13, 14
  StartClock(kit);                                 // 15
  ResetIdleTimer(kit);
  UpdateClock(kit, 1);  // 16
  CheckSysopKeys(kit);  // 17
  ClearScreen(kit);     // 18
}

void SetOption(DoorKit& kit, int n, int16_t value) { Option(kit, n) = value; }

void SetText(DoorKit& kit, int n, std::string_view s) {
  kit.text.at(static_cast<std::size_t>(n)) = std::string(s);
}

void HangUp(DoorKit& kit) {
  StatusMessage(kit, Text(kit, 14));
  if (kit.localMode || !kit.connection) return;
  FlushOutput(kit);
  kit.connection->SetDtr(false);
  PauseTicks(kit, Option(kit, 1));
  kit.connection->SetDtr(true);
}

void ExitDoor(DoorKit& kit) {
  if (!kit.ending) {
    kit.ending = true;
    if (kit.emulation != 0) SendTextDirect(kit, "\x1b[0m");
    if (kit.localMode) {
      platform::VideoClear(kit.video, 7);
    } else {
      StatusMessage(kit, Text(kit, 17));
    }
    FlushOutput(kit);
    if (kit.connection) kit.connection->Close();
    if (kit.console) kit.console->Restore();
  }
  throw DoorExit{};
}

std::string ProgramDir() { return platform::ProgramDir(); }

int16_t DosDCQuery() { return 0; }

}  // namespace doorkit
