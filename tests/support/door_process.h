// The door (or a stand-in) run as a real process for whole-program tests: a fresh game directory
// holding a copy of the program, a caller on a socket pair, a TCP socket or a pseudo-terminal (or
// none), and the sysop's console on a pseudo-terminal of 25 × 80. Everything either side receives
// is kept raw and shown on a ScreenOracle of its own.
//
//   DoorProcess door;
//   door.Dir().WriteFile("DOOR.SYS", ...);
//   door.Start({.args = {door.Dir().PathOf("DOOR.SYS")}});
//   EXPECT_TRUE(door.WaitForCaller("Menú"_cp));
//   door.SendCaller("6");
//   EXPECT_EQ(door.WaitExit().code, 0);
//
// No thread: the descriptors are read inside every call of this class (each wait polls in short
// steps), so the oracles can be read between calls without locks. Output the program writes while
// the test does something else waits in the kernel's buffers.
//
// Descriptors the child gets, by caller kind:
//   kSocketPair  0/1 one end of a stream socket pair     console: DOORKIT_CONSOLE=<pty slave>
//   kTcp         socketDescriptor: the accepted end of a TCP connection on 127.0.0.1 (the
//                harness holds the connecting end); 0/1 the console pty, else /dev/null
//   kPty         0/1 a pty slave (controlling terminal), the harness holds the master
//                                                       console: DOORKIT_CONSOLE=<pty slave>
//   kNone        0/1 the console pty (controlling terminal), else /dev/null
//   kConnectBack the harness listens on 127.0.0.1 and the program connects to it (as a BBS that
//                hands over a port to connect back to does); "{srvPort}" in args becomes the
//                port; descriptors as kNone
// 2 is always the file "stderr.txt" in the game directory. The child runs in a session of its
// own; the console pty is its controlling terminal when it is descriptor 0.
//
// Faked time (fakeTime set): libfaketime is preloaded with FAKETIME=<fakeTime>,
// FAKETIME_NO_CACHE=1 and ASAN_OPTIONS gets verify_asan_link_order=0. With a start such as
// "@2026-12-22 23:58:30" the child's time(), gettimeofday() and clock_gettime() (CLOCK_REALTIME
// and CLOCK_MONOTONIC alike) start there and run on at the real rate. With " x10" appended they
// run ten times as fast, and the time-outs of poll(), ppoll(), nanosleep() and usleep() are
// divided by ten as well (measured on Debian 12, libfaketime 0.9.10: poll(2000 ms) returns after
// 0.2 s of real time and 2.0 s of faked time), so a program that sleeps in poll() until its next
// tick sees a consistent clock; the harness's own time-outs stay in real time. Without a speed
// factor time-outs are unchanged. Every process started under it begins at the given moment
// afresh: a program the child starts (date, a shell) does not go on from the child's clock.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_dir.h"
#include "tests/support/telnet_client.h"
#include "tests/support/vterm_screen.h"

namespace qvtest {

inline constexpr std::chrono::milliseconds kDefaultTimeout{10000};

enum class CallerKind { kSocketPair, kTcp, kPty, kNone, kConnectBack };

struct DoorOptions {
#ifdef QV_ESPQORV_PATH
  std::string program = QV_ESPQORV_PATH;  // copied into the game directory and run from there
#else
  std::string program;
#endif
  std::vector<std::string> args;  // after argv[0]
  // A program already installed in another game directory (GameDir::Install, or a DoorProcess's
  // copy), run from there as it is and with no game files copied: a second program on the same
  // game directory, such as a watcher of a running node. Empty: program is installed here.
  std::string installed;
  // Run as this user (the test must be root), keeping the right to pass file permissions, so that
  // only the program's own checks of its peers can refuse it; it ends with status 125 where no
  // process may change its user. -1: as the test.
  int asUser = -1;
  // The shipped game files (espqorv.cfg, the word files, the instructions) copied from gameFiles
  // into the game directory, each unless the test has already written a file of that name there.
  // Empty: none.
#ifdef QV_DATA_DIR
  std::string gameFiles = QV_DATA_DIR;
#else
  std::string gameFiles;
#endif
  // Set after the inherited ones (PATH, HOME, TMPDIR, ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS;
  // TERM=xterm), replacing a variable of the same name.
  std::vector<std::pair<std::string, std::string>> env;
  CallerKind caller = CallerKind::kSocketPair;
  int socketDescriptor = 5;  // kTcp: the child's descriptor of the socket (3-63)
  bool telnet = true;        // kTcp: telnet commands are taken out before the caller's screen
  bool console = true;       // a console pty
  // The child's current directory; empty: "run" inside the game directory, so that a program
  // that wrongly looks for its files in the current directory does not find them.
  std::string workingDirectory;
  std::string fakeTime;  // FAKETIME value, e.g. "@2026-12-22 23:58:30 x10"; empty: real time
  CallerTerminal terminal = CallerTerminal::kAvatar;
  bool answerCaller = false;     // send the caller terminal's answers (ESC [ 6 n) back to the program
  bool answerConsole = false;    // likewise for the console terminal
  long long fileSizeLimit = -1;  // the child's file-size limit in bytes (ulimit -f); below 0: none
  int openFileLimit = -1;        // the child's limit of open descriptors (ulimit -n); below 0: as the test's
};

struct ExitStatus {
  bool exited = false;  // ended by exit(); code is its status
  int code = -1;
  int signal = 0;         // ended by this signal
  bool timedOut = false;  // WaitExit gave up and killed it
  std::string Describe() const;
};

class DoorProcess {
 public:
  DoorProcess();   // makes the game directory
  ~DoorProcess();  // kills a program still running (its whole session)
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  GameDir& Dir() { return dir_; }
  const GameDir& Dir() const { return dir_; }

  // Starts the program; throws std::runtime_error when it cannot (no program, no pty ...).
  void Start(const DoorOptions& options);

  // Bytes from the caller (typed keys, raw; telnet escaping is the test's business) and from the
  // sysop's keyboard. False when they could not all be written.
  bool SendCaller(std::string_view bytes);
  bool SendConsole(std::string_view bytes);
  // The caller hangs up: the harness closes its end (what had arrived is kept).
  void CloseCaller();

  // Wait until the screen shows text (code page 437) or pred holds. Fails early when the program
  // has ended and nothing more arrives. The failure message holds the screen.
  ::testing::AssertionResult WaitForCaller(std::string_view text,
                                           std::chrono::milliseconds timeout = kDefaultTimeout);
  ::testing::AssertionResult WaitForCaller(const std::function<bool(const ScreenOracle&)>& pred,
                                           std::chrono::milliseconds timeout = kDefaultTimeout,
                                           std::string_view what = "the caller's screen");
  ::testing::AssertionResult WaitForConsole(std::string_view text,
                                            std::chrono::milliseconds timeout = kDefaultTimeout);
  ::testing::AssertionResult WaitForConsole(const std::function<bool(const ScreenOracle&)>& pred,
                                            std::chrono::milliseconds timeout = kDefaultTimeout,
                                            std::string_view what = "the console's screen");
  // The general form: pred is asked after every read (on raw bytes, files, anything).
  ::testing::AssertionResult WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
                                       std::string_view what);

  // Waits for the end; after the time-out the program is killed (SIGKILL to its session), the
  // test fails and timedOut is set. Everything it sent before the end is read.
  ExitStatus WaitExit(std::chrono::milliseconds timeout = kDefaultTimeout);
  bool Running();

  // Read what has arrived so far, without waiting.
  void Pump();
  // Raw bytes received on the caller's line (telnet included) and on the console.
  const std::string& CallerBytes();
  const std::string& ConsoleBytes();
  ScreenOracle& Caller();
  ScreenOracle& Console();
  std::string Stderr() const { return dir_.ReadFile("stderr.txt"); }

  void Kill(int sig);
  pid_t Pid() const { return pid_; }
  // The installed program's path.
  const std::string& ProgramPath() const { return programPath_; }
  // The path of the console pty's slave ("" without a console).
  const std::string& ConsolePath() const { return consolePath_; }

 private:
  struct Fds;
  bool PumpFor(std::chrono::milliseconds wait);
  bool ReadCaller();
  bool ReadConsole();
  void Reap(bool block);
  void DrainAfterExit();
  bool WriteAll(int fd, std::string_view bytes, bool socket);
  std::string Report() const;

  GameDir dir_;
  std::unique_ptr<Fds> fds_;
  DoorOptions options_;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  std::string callerBytes_;
  std::string consoleBytes_;
  std::unique_ptr<ScreenOracle> caller_;
  std::unique_ptr<ScreenOracle> console_;
  TelnetClient telnet_;
  std::string consolePath_;
  std::string programPath_;
};

}  // namespace qvtest
