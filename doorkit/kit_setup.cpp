#include "doorkit/kit_setup.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/node_log.h"
#include "doorkit/output.h"
#include "doorkit/platform/files.h"
#include "doorkit/platform/wait.h"
#include "doorkit/status_rows.h"
#include "doorkit/sysop_keys.h"
#include "doorkit/watch_node.h"

namespace doorkit {

namespace {

constexpr int kMsPerTick = 55;

// The caller's character set over the connection the kit opened. Only an ANSI caller is asked:
// the probe is made of ANSI requests, which a plain-text terminal would show and an AVATAR
// terminal (a BBS terminal, code page 437 all the same) need not be troubled with. The answers
// are waited for where the start pauses anyway (PauseTicks), or at the first wait for a key.
void UseCallerCharset(DoorKit& kit, platform::CallerCharset charset) {
  const bool ansi = kit.emulation == Emulation::Ansi;
  if (charset == platform::CallerCharset::Auto && ansi) {
    kit.callerCharset = platform::CallerCharset::Auto;
    kit.connection = platform::WithCharsetProbe(std::move(kit.connection), *kit.bios, true);
    return;
  }
  if (charset == platform::CallerCharset::Auto) charset = platform::CallerCharset::Cp437;
  kit.callerCharset = charset;
  kit.connection = platform::WithCallerCharset(std::move(kit.connection), charset,
                                               kit.emulation == Emulation::Avatar, {}, ansi);
}

// Opens the caller's connection and the console for a remote or local session. A connection that
// cannot be opened leaves the kit without one and marks the call as lost, so that the first check
// of the carrier ends the session the way a dropped line would.
void OpenPlatform(DoorKit& kit, int16_t& commMode, int16_t flowControl, platform::ConnectionHint hint) {
  // Port 0 is a session at the sysop's console only where the sysop says so: started by hand, or
  // the console setting naming standard input/output. A BBS that writes port 0 into its drop file
  // and starts the door on a terminal has given that terminal to the caller, whose ESC j would
  // otherwise be the sysop's Alt+J and open a shell on the BBS.
  if (kit.localMode && !hint.byHand && !platform::ConsoleSettingNamesStdio()) {
    kit.localMode = false;
    hint.noPort = true;
  }
  bool callerOnStdio = false;
  bool opened = false;
  platform::CallerCharset charset = platform::CallerCharset::Cp437;
  if (!kit.localMode && !kit.connection) {
    const platform::ConnectionChoice choice = platform::ChooseConnection(hint, flowControl);
    NoteConnection(kit, choice);
    charset = choice.charset;
    if (choice.kind == platform::ConnectionKind::None) {
      kit.localMode = true;
    } else {
      callerOnStdio = choice.kind == platform::ConnectionKind::Stdio;
      platform::ConnectionResult line = platform::OpenConnection(choice);
      opened = line.ok();
      if (opened) {
        kit.connection = std::move(*line);
      } else {
        kit.portFailed = true;
        LogFault(kit,
                 "the caller's connection (" + kit.log.connection + ") cannot be opened: " + line.reason());
        // Standard error may be the caller's line when the caller is on standard input/output.
        if (!callerOnStdio)
          std::fprintf(stderr, "The caller's connection cannot be opened: %s\n", line.reason().c_str());
      }
    }
  }
  if (!kit.bios) {
    kit.ownedBios = platform::MakeSystemClock();
    kit.bios = kit.ownedBios.get();
  }
  // In a drop-file session without a port the door's terminal is the console only by the setting,
  // whatever connection the setting gave the caller.
  if (!kit.console) kit.console = platform::OpenConsole(callerOnStdio || hint.noPort);
  if (opened) UseCallerCharset(kit, charset);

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
    kit.texts.connectionStatus += " (Fossil)";
    kit.portState = PortState::Driver;
  } else {
    commMode = 1;
    kit.portState = PortState::Direct;
  }
}

}  // namespace

void SettleCallerCharset(DoorKit& kit, int waitMs) {
  if (kit.callerCharset != platform::CallerCharset::Auto) return;
  kit.callerCharset = kit.connection ? kit.connection->SettleCharset(waitMs) : platform::CallerCharset::Cp437;
  LogCharsetKnown(kit);
}

int SettleCallerCharsetInPause(DoorKit& kit, int ticks) {
  if (kit.callerCharset != platform::CallerCharset::Auto || ticks <= 0) return ticks;
  const int64_t end = platform::Ticks(*kit.bios) + ticks;
  // A pause is counted in ticks: a probe with less than one of its time left when the pause ends
  // (the start's pause of a second, begun just after the probe) has had its second.
  if (kit.connection) {
    kit.callerCharset = kit.connection->SettleCharset(platform::MsUntilTick(*kit.bios, end), kMsPerTick);
    LogCharsetKnown(kit);
  }
  const int64_t now = platform::Ticks(*kit.bios);
  return now >= end || now < end - ticks ? 0 : static_cast<int>(end - now);
}

platform::ConnectionKind TellCallerBeforeStart(const platform::ConnectionHint& hint, std::string_view text) {
  const platform::ConnectionSettings settings = platform::ReadConnectionSettings();
  if (!hint.fromDoor32 && !platform::ConnectionNamed(settings)) return platform::ConnectionKind::None;
  const platform::ConnectionChoice choice = platform::ChooseConnection(hint, 0, settings);
  if (choice.kind == platform::ConnectionKind::None) return choice.kind;
  platform::ConnectionResult opened = platform::OpenConnection(choice);
  if (!opened) return platform::ConnectionKind::None;
  const std::unique_ptr<platform::Connection>& line = *opened;
  line->Send("\r\n" + std::string(text) + "\r\n");
  line->Flush();
  line->Close();
  return choice.kind;
}

void InitDoor(DoorKit& kit, const KitTexts& texts, const KitOptions& options, int16_t& commMode,
              int16_t flowControl, int16_t& irqStatus, const platform::ConnectionHint& hint) {
  (void)irqStatus;  // the serial device's interrupt is the operating system's business here
  platform::VideoClear(kit.video, 7);  // the local screen blank, grey on black
  kit.texts = texts;
  kit.options = options;
  kit.screenLength = kit.options.lastTextRow;
  if (kit.screenLength > 24) {
    kit.screenLength = 25;
    kit.options.drawStatusRows = false;
  }
  if (kit.screenLength < 1) kit.screenLength = 1;
  // The colour strings are constants of the output core; there is no multitasker to ask and
  // the local screen is always the colour one.
  ResetLocalScreen(kit.ansi, kit.screenLength);
  kit.idle.idleLimit = kit.options.idleLimit;
  kit.pauseMode = PauseMode::Keys;
  kit.portNumber = static_cast<int16_t>(IntegerValue(kit.texts.portNumber));
  kit.emulation = EmulationOf(IntegerValue(kit.texts.emulation));
  kit.ansi.avatarEnabled = kit.options.avatarLocal;
  kit.localMode = kit.portNumber == 0;  // port 0: the sysop at the console (OpenPlatform decides)
  OpenPlatform(kit, commMode, flowControl, hint);
  StartClock(kit);  // the call's time counts from here
  ResetIdleTimer(kit);
  UpdateClock(kit, 1);  // the status rows drawn for the first time
  CheckSysopKeys(kit);  // a key the sysop pressed while the door started
  ClearScreen(kit);
}

// The kit's documented numbers of its texts and options, and the only place that knows them.
std::string* NumberedText(KitTexts& t, int n) {
  // clang-format off
  switch (n) {
    case 1: return &t.chatBanner;
    case 2: return &t.chatHint;
    case 3: return &t.chatGreeting;
    case 4: return &t.chatSysopPrefix;
    case 5: return &t.chatCallerPrefix;
    case 6: return &t.chatEnd;
    case 7: return &t.idleWarning;
    case 8: return &t.idleEnding;
    case 9: return &t.errorPrefix;
    case 10: return &t.headerStopPause;
    case 11: return &t.headerPause;
    case 12: return &t.pauseKey;
    case 13: return &t.stopKey;
    case 14: return &t.hangUpStatus;
    case 15: return &t.carrierLostStatus;
    case 16: return &t.fileMissing;
    case 17: return &t.returningStatus;
    case 18: return &t.timeOutStatus;
    case 19: return &t.timeOutMessage;
    case 20: return &t.morePrompt;
    case 21: return &t.moreYesKey;
    case 22: return &t.moreNoKey;
    case 23: return &t.afterMore;
    case 24: return &t.statusRow24;
    case 25: return &t.pausedStatus;
    case 26: return &t.shellNotice;
    case 27: return &t.shellLocalNotice;
    case 28: return &t.shellReturnNotice;
    case 29: return &t.timeWarning;
    case 30: return &t.statusName;
    case 31: return &t.location;
    case 32: return &t.connectionStatus;
    case 33: return &t.portNumber;
    case 34: return &t.emulation;
    case 35: return &t.timeLimit;
    case 36: return &t.localStatus;
    case 37: return &t.minutesSuffix;
    default: return nullptr;
  }
  // clang-format on
}

void SetOption(DoorKit& kit, int n, int16_t value) {
  KitOptions& o = kit.options;
  const bool on = value == 1;
  // clang-format off
  switch (n) {
    case 1: o.hangUpTicks = value; break;
    case 2: o.pauseSeconds = value; break;
    case 3: o.idleLimit = value; break;
    case 4: o.carrierLostTicks = value; break;
    case 5: o.fileMissingTicks = value; break;
    case 6: o.lastTextRow = value; break;
    case 7: o.watchCarrier = on; break;
    case 8: o.statusAttribute = value; break;
    case 9: kit.clockRunning = on; break;
    case 10: o.unused10 = value; break;
    case 11: o.shellPromptRow = value; break;
    case 12: o.exitKeysToBbs = on; break;
    case 13: o.warningSeconds = value; break;
    case 14: o.timeKeys = on; break;
    case 15: kit.screenDisturbed = value != 0; break;
    case 16: kit.chatBlocked = value != 0; break;
    case 17: o.drawStatusRows = on; break;
    case 18: o.connectionColumn = value; break;
    case 19: o.avatarLocal = on; break;
    case 20: o.multitasker = on; break;
    default: throw std::out_of_range("no kit option " + std::to_string(n));
  }
  // clang-format on
}

void SetText(DoorKit& kit, int n, std::string_view s) {
  std::string* text = NumberedText(kit.texts, n);
  if (!text) throw std::out_of_range("no kit text " + std::to_string(n));
  *text = std::string(s);
}

Emulation EmulationOf(int32_t n) {
  if (n >= 2) return Emulation::Avatar;
  return n == 1 ? Emulation::Ansi : Emulation::Plain;
}

void HangUp(DoorKit& kit) {
  StatusMessage(kit, kit.texts.hangUpStatus);
  if (kit.localMode || !kit.connection) return;
  FlushOutput(kit);
  kit.connection->SetDtr(false);
  PauseTicks(kit, kit.options.hangUpTicks);
  kit.connection->SetDtr(true);
}

void ExitDoor(DoorKit& kit) {
  if (!kit.ending) {
    kit.ending = true;
    if (kit.emulation != Emulation::Plain) SendTextDirect(kit, "\x1b[0m");
    if (kit.localMode) {
      platform::VideoClear(kit.video, 7);
    } else {
      StatusMessage(kit, kit.texts.returningStatus);
    }
    FlushOutput(kit);
    EndWatch(kit, kit.words.nodeEnded);
    if (kit.connection) kit.connection->Close();
    if (kit.console) kit.console->Restore();
  }
  throw DoorExit{};
}

std::string ProgramDir() { return platform::ProgramDir(); }

int16_t DosDCQuery() { return 0; }

}  // namespace doorkit
