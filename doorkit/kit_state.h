// The terminal kit's one state: configuration, the local screen and its interpreter, the call
// clock, the inactivity timer, and the platform pieces it drives (clock, connection, console).
// A program has one; tests make a fresh one each.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "doorkit/kit_settings.h"
#include "doorkit/local_ansi.h"
#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/connection.h"
#include "doorkit/platform/console.h"
#include "doorkit/platform/video.h"
#include "doorkit/platform/wait.h"

namespace doorkit {

// The caller's terminal as the kit speaks to it. The program hands it as a number; numbers above
// AVATAR's count as AVATAR, numbers below plain ASCII's as plain ASCII.
enum class Emulation : int16_t { Plain = 0, Ansi = 1, Avatar = 2 };

// Whether file displays look at the keys (pause, stop, hot keys) or run straight through.
enum class PauseMode : int16_t { RunThrough = 0, Keys = 1 };

struct WatchNode;  // doorkit/watch_node.h

enum class PortState { None = -1, Direct = 0, Driver = 1 };

// Thrown by ExitDoor once the session is wound up; the program's main catches it and ends with
// status 0. Nothing else may catch it.
struct DoorExit {};

struct CallClock {
  int32_t startTicks = 0;
  int32_t limitTicks = 0;
  int32_t dayOffset = 0;
  bool warned = false;
  int16_t savedMinutes = 0;
};

struct IdleTimer {
  int32_t idleStart = 0;  // BIOS ticks div 18
  int32_t idleNow = 0;
  int16_t idleLimit = 300;  // seconds
};

// The keys the program traps as events (F1, F2, F10 in the game): taken from the sysop's console
// only, never handed to key input, acted on at the next check for events.
struct KeyTraps {
  std::array<bool, 256> trapped{};  // by scan code
  std::array<bool, 256> running{};  // a handler of that key is running: a further press starts nothing
  std::deque<uint8_t> pending;
  std::function<void(uint8_t scan)> handler;
};

// The endings that the caller, not the sysop, brings about: the line dropped (or the session
// told to end by a signal, which is handled the same way) and the call's time used up.
enum class CallEnd { CarrierLost, TimeLimit };

// A text on the caller's screen that shows the minutes left (clock.h, ShowMinutesLeftAt).
struct MinutesLeftText {
  bool shown = false;
  int16_t row = 0, fg = 7, bg = 0;
  std::string before, after;
  int16_t minutes = 0;  // the minutes it shows
};

// The node's log for the sysop, espqorv.log in the game directory (doorkit/node_log.h).
struct NodeLog {
  std::string path;        // "" : the session keeps no log
  std::string node;        // the BBS's node number, "" when the drop file names none
  std::string connection;  // what kind of connection the caller is on
  std::string endedBy;     // how the session ended; the first ending named is the one logged
  std::string startHeld;   // the start line, kept until the probe has found the character set
};

struct DoorKit {
  KitTexts texts;
  KitWords words;
  KitOptions options;

  // What the kit changes as the call goes on; the program may set them too (SetOption).
  bool clockRunning = true;      // false while the kit's chat stops the clock
  bool screenDisturbed = false;  // the kit's chat or the sysop's shell has drawn over the screen
  bool chatBlocked = false;      // the kit's own chat is not started (also set while it runs)

  Emulation emulation = Emulation::Plain;
  int16_t portNumber = 0;
  bool localMode = true;
  PortState portState = PortState::None;
  int16_t screenLength = 23;
  PauseMode pauseMode = PauseMode::Keys;
  bool shellActive = false;
  bool portFailed = false;  // the connection could not be opened: the call counts as lost
  bool ending = false;      // ExitDoor has begun
  // Runs once, when the carrier is lost or the time limit ends the call, before the session is
  // wound up: what the program must still write (a running game) is written here. The connection
  // is of no more use then; the hook must not wait for keys or the carrier.
  std::function<void(CallEnd)> beforeCallEnds;
  bool callEnding = false;  // beforeCallEnds is running or has run
  // What the caller's terminal takes: chosen by DOORKIT_CHARSET or asked of the terminal when the
  // kit opened the connection (Cp437 for a connection handed in, and in local mode).
  platform::CallerCharset callerCharset = platform::CallerCharset::Cp437;
  uint32_t retryRandom = 0;  // the state of the random lengths of WaitBeforeRetry

  platform::VideoMemory video;
  LocalAnsi ansi;
  CallClock clock;
  IdleTimer idle;
  KeyTraps traps;
  NodeLog log;
  MinutesLeftText minutesText;

  platform::BiosClock* bios = nullptr;  // never null once the kit is set up
  std::unique_ptr<platform::BiosClock> ownedBios;
  std::unique_ptr<platform::Connection> connection;  // null in local mode
  std::unique_ptr<platform::Console> console;        // never null once the kit is set up
  std::deque<platform::LocalKey> localKeys;          // the keyboard buffer
  std::deque<std::string> remoteKeys;                // the caller's keys assembled and not yet read
  platform::Wait wait;  // every source and deadline the node waits on (input.cpp, watch_node.cpp)
  std::unique_ptr<WatchNode> watch;  // the local screen offered to watchers; null: not offered

  DoorKit();
  ~DoorKit();
  DoorKit(const DoorKit&) = delete;
  DoorKit& operator=(const DoorKit&) = delete;
};

// Makes the kit use these platform pieces (tests hand in a driven clock, a connection of their
// own and a headless console). Any of them may be null: a system clock, no connection (local) and
// a headless console are then used.
void AttachPlatform(DoorKit& kit, std::unique_ptr<platform::BiosClock> bios,
                    std::unique_ptr<platform::Connection> connection,
                    std::unique_ptr<platform::Console> console);

}  // namespace doorkit
