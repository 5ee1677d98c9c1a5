// The texts and options a program hands the kit at InitDoor: the messages and status-row pieces
// the kit shows, the caller's port, emulation and time limit, and the delays, limits, colours and
// switches it works by. The kit documents them by number (SetText, SetOption); kit_setup.cpp holds
// the only table from those numbers to these names.
#pragma once

#include <cstdint>
#include <string>

namespace doorkit {

inline constexpr int kTextCount = 37;
inline constexpr int kOptionCount = 20;

struct KitTexts {
  std::string chatBanner;         // sent when the kit's chat starts
  std::string chatHint;           // local screen only, under the banner
  std::string chatGreeting;       // sent after the banner
  std::string chatSysopPrefix;    // sent before each of the sysop's keys in the chat
  std::string chatCallerPrefix;   // sent before each of the caller's keys in the chat
  std::string chatEnd;            // sent when the kit's chat ends
  std::string idleWarning;        // sent 30 seconds before the inactivity limit
  std::string idleEnding;         // sent when the inactivity limit ends the call
  std::string errorPrefix;        // put before fatal error messages
  std::string headerStopPause;    // heads a file display with stop and pause keys
  std::string headerPause;        // heads a file display with the pause key only
  std::string pauseKey;           // pauses a file display
  std::string stopKey;            // stops a file display
  std::string hangUpStatus;       // status message of a hang-up
  std::string carrierLostStatus;  // status message of a lost carrier
  std::string fileMissing;        // sent when a data file is missing
  std::string returningStatus;    // status message on the way back to the BBS
  std::string timeOutStatus;      // on the status rows when the time has run out
  std::string timeOutMessage;     // sent when the time limit ends the call
  std::string morePrompt;         // the "more" prompt of paged text
  std::string moreYesKey;         // goes on at the "more" prompt
  std::string moreNoKey;          // stops at the "more" prompt
  std::string afterMore;          // sent once the "more" prompt is answered
  std::string statusRow24;        // row 24, when the text window ends above it
  std::string pausedStatus;       // in place of the minutes while the clock is stopped
  std::string shellNotice;        // sent when the sysop shells out
  std::string shellLocalNotice;   // local screen, over the sysop's shell
  std::string shellReturnNotice;  // sent when the sysop is back from the shell
  std::string timeWarning;        // sent when little time is left
  std::string statusName;         // row 25 from column 2
  std::string location;           // not read by the kit
  std::string connectionStatus;   // row 25 at connectionColumn when a port is in use
  std::string portNumber;         // decimal; 0 is local mode
  std::string emulation;          // decimal: 0 plain, 1 ANSI, 2 AVATAR
  std::string timeLimit;          // minutes, decimal
  std::string localStatus;        // row 25 at connectionColumn in local mode
  std::string minutesSuffix;      // after the minutes on the status rows
};

// The kit's words besides its numbered texts: the word check's notice on the board, and what a
// node tells its watchers. English unless the sysop's text set (kit_text_set.h) gives others.
struct KitWords {
  std::string clockStopped = " CLOCK STOPPED. CHECKING WORD ";  // over the word being checked
  std::string watchingOnly = "Watching only: another watcher holds the keyboard.";
  std::string keyboardHeld = "You hold the node's keyboard.";
  std::string noShellHere = "Alt+J: the shell opens only on the node's own terminal.";
  std::string nodeEnded = "The node's session has ended.";
};

// The switches count as on only when they are 1, as the kit documents them. The options that the
// kit itself changes as the call goes on (the clock running, the screen disturbed, the kit's chat
// blocked) are not here but in the kit's state (DoorKit); SetOption still reaches them.
struct KitOptions {
  int16_t hangUpTicks = 0;       // ticks the line's DTR is held low at a hang-up
  int16_t pauseSeconds = 0;      // length of a pause in a file display
  int16_t idleLimit = 0;         // seconds without a key that end the call
  int16_t carrierLostTicks = 0;  // wait after the carrier-loss message
  int16_t fileMissingTicks = 0;  // wait after the missing-file message
  int16_t lastTextRow = 0;       // last row of the text window; over 24 turns the status rows off
  bool watchCarrier = false;     // a lost carrier ends the call
  int16_t statusAttribute = 0;   // PC attribute of the status rows
  int16_t unused10 = 0;          // not read by the kit
  int16_t shellPromptRow = 0;    // row where the sysop's shell starts on the local screen
  bool exitKeysToBbs = false;    // the sysop's exit keys end the call back to the BBS
  int16_t warningSeconds = 0;    // seconds left that bring the time warning; 0 or less: none
  bool timeKeys = false;         // the sysop's keys that add or take time work
  bool drawStatusRows = false;   // the status rows are drawn
  int16_t connectionColumn = 0;  // column of the connection text on row 25
  bool avatarLocal = false;      // AVATAR codes are drawn on the local screen
  bool multitasker = false;      // cooperate with a multitasker
};

}  // namespace doorkit
