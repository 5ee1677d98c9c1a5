// Who the caller is and how the call reaches the door, from the command line and the drop file.
#pragma once

#include <string>

#include "doorkit/platform/connection.h"

namespace game {

enum class DropKind {
  Unset = -1,
  NoCommandLine = 0,
  DorInfo = 1,
  DoorSys = 2,
  InfoBbs = 3,
  CallInfo = 4,
  SfDoors = 5,
  ChainTxt = 6,
  PcBoardSys = 7,
  DoBbsBat = 8,
  Door32Sys = 9,
};

struct SessionInfo {
  // As given on the command line (letter case kept), without the IRQ suffix: the file read. The
  // upper-cased form is the one shown when it cannot be read.
  std::string dropPath;
  std::string userName;
  std::string location;  // DOOR.SYS only
  std::string baudText;  // shown on the status row only
  std::string comPort;   // numeric value 0 means a local session
  std::string graphics;  // numeric value 0 plain text, 1 ANSI, 2 or more AVATAR
  std::string minutesLeft;
  std::string nodeNumber;  // the BBS's node, as the drop file gives it; "" when it says none
  int irqNumber = 0;
  DropKind dropKind = DropKind::Unset;
  platform::ConnectionHint connection;  // what a DOOR32.SYS said of the connection
};

}  // namespace game
