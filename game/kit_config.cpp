#include "game/kit_config.h"

#include <string>

#include "doorkit/platform/cp437.h"

namespace game {

doorkit::KitTexts GameKitTexts(const SessionInfo& info, std::string_view multitaskerTag) {
  doorkit::KitTexts t;
  const std::string crlf = "\r\n";
  t.chatBanner = "\f" + crlf + crlf + "Sysop Chat Mode Entered...";
  t.chatHint = std::string("■ ESC to End Chat Mode"_cp) + crlf;
  t.chatGreeting = crlf + "Hello " + info.userName + ", this is the Sysop." + crlf;
  t.chatSysopPrefix = "";
  t.chatCallerPrefix = "";
  t.chatEnd = crlf + crlf + "Sysop Chat Mode Ended." + crlf;
  t.idleWarning = crlf + crlf + "**** Warning - User inactivity timeout in 30 seconds.";
  t.idleEnding = crlf + "**** User inactivity timeout, Hanging Up...";
  t.errorPrefix = "ERROR: ";
  t.headerStopPause =
      "\f"
      "Press S to Stop or P to Pause" +
      crlf;
  t.headerPause =
      "\f"
      "Press P to Pause" +
      crlf;
  t.pauseKey = "P";
  t.stopKey = "S";
  t.hangUpStatus = " Hanging Up...";
  t.carrierLostStatus = "No Carrier, Communication Lost.";
  t.fileMissing = crlf + crlf + "Data file not found." + crlf;
  t.returningStatus = "  Returning to BBS...";
  t.timeOutStatus = "Exceeded  ";
  t.timeOutMessage = crlf + crlf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + crlf + crlf;
  t.morePrompt = "More Y/n? ";
  t.moreYesKey = "Y";
  t.moreNoKey = "N";
  t.afterMore = std::string(12, '\b');
  t.statusRow24 =
      " Tolv Software, Inc.   [F1]=Exit  [F2]=Hang Up  [F10]=Chat             " + std::string(multitaskerTag);
  t.pausedStatus = " Paused   ";
  t.shellNotice = crlf + "The Sysop has shelled to DOS...";
  t.shellLocalNotice = "Sysop DOS Shell Function:" + crlf + crlf + "Type EXIT to return to door";
  t.shellReturnNotice = crlf + "The Sysop has Returned from DOS, Thanks for Waiting!";
  t.timeWarning = crlf + "**** Warning: Less than 2 minutes remaining this call." + crlf;
  t.statusName = info.userName;
  t.location = info.location;
  t.connectionStatus = info.baudText;
  t.portNumber = info.comPort;
  t.emulation = info.graphics;
  t.timeLimit = info.minutesLeft;
  t.localStatus = "Local Mode";
  t.minutesSuffix = " Min. ";
  return t;
}

doorkit::KitOptions GameKitOptions() {
  return {
      .hangUpTicks = 55,
      .pauseSeconds = 15,
      .idleLimit = 300,
      .carrierLostTicks = 18,
      .fileMissingTicks = 72,
      .lastTextRow = 23,
      .watchCarrier = true,
      .statusAttribute = 48,  // black on cyan
      .unused10 = 0,
      .shellPromptRow = 5,
      .exitKeysToBbs = false,
      .warningSeconds = 120,
      .timeKeys = true,
      .drawStatusRows = true,
      .connectionColumn = 55,
      .avatarLocal = true,
      .multitasker = true,
  };
}

}  // namespace game
