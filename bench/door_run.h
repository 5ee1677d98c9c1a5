// Doors as real processes for the benchmarks: a game directory with the program and the shipped
// files, drop files, a caller on a socket pair or on a TCP socket handed over by DOOR32.SYS, and
// what the caller has received so far. The program is the one built beside the benchmarks, or
// the one QV_BENCH_ESPQORV names (to measure another build on the same benchmarks).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// A fresh game directory under /tmp with espqorv, espqorv.cfg, the word files and the
// instructions; removed by RemoveGameDir.
std::string MakeGameDir();
void RemoveGameDir(const std::string& dir);
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

// A DOOR.SYS for a remote caller of that name with 60 minutes.
std::string DoorSys(std::string_view name);

enum class Line {
  SocketPair,  // the caller on standard input/output (a Unix socket pair), as native doors run
  Tcp,         // a TCP socket on the loopback handed over in DOOR32.SYS, telnet on
};

struct Door {
  pid_t pid = -1;
  int fd = -1;          // the caller's end
  std::string seen;     // everything received so far
  std::string procDir;  // /proc/PID
};

// Starts the door in dir for caller name (its drop file written under dir/node<n>/). env adds
// settings ("NAME=value"); DOORKIT_CONSOLE=none unless env names one.
Door StartDoor(const std::string& dir, int node, std::string_view name, Line line,
               const std::vector<std::string>& env = {});
// Reads what has arrived without waiting; true when something did.
bool Pump(Door& door);
// Waits until needle has arrived after position from (in door.seen); false after timeout.
bool WaitFor(Door& door, std::string_view needle, std::chrono::milliseconds timeout, std::size_t from = 0);
void Send(Door& door, std::string_view bytes);
// The caller hangs up; the door is waited for (killed after a few seconds).
void HangUp(Door& door);
// All callers hang up at once; then every door is waited for.
void HangUpAll(std::vector<Door>& doors);

// A command with its standard input and output on the caller's end of a TCP pair on the
// loopback; returns {pid, the other end}.
std::pair<pid_t, int> StartOnTcp(const std::vector<std::string>& argv);

// The threads the process has now (the entries of /proc/PID/task); -1 when it is gone.
int ThreadsOf(const std::string& procDir);

// What the process holds in memory, from /proc/PID/smaps_rollup, in KB: its private pages (USS:
// Private_Clean + Private_Dirty, what it alone costs), its proportional share (PSS: the private
// pages and its share of those it maps with others) and its resident size (RSS, shared library
// pages counted whole). All -1 when it could not be read.
struct Memory {
  long ussKb = -1, pssKb = -1, rssKb = -1;
};
Memory MemoryOf(const std::string& procDir);

// The p-th percentile (0-100) of values (sorted in place).
double Percentile(std::vector<double>& values, double p);
double MsSince(Clock::time_point t);

// The door's main menu, its start prompt on the board and the prompt that follows the score card.
inline constexpr std::string_view kMenu = " Men\xA3 principal ";
inline constexpr std::string_view kStartPrompt = " Presione C para empezar partida ";
inline constexpr std::string_view kAfterCard = "cualquier tecla";
// The name prompt of a caller the drop file does not name, the word field's prompt, the question
// before a puzzle is given up and the score card's heading.
inline constexpr std::string_view kNamePrompt = "Escriba su nombre completo";
inline constexpr std::string_view kWordPrompt = " Escriba una palabra > ";
inline constexpr std::string_view kQuitPrompt = "(S)\xA1 o (N)o";
inline constexpr std::string_view kCard = "SUS PUNTOS";

}  // namespace bench
