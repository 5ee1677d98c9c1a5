// The game's file set and its configuration. Every file lives in the program's own directory,
// whatever the working directory is; names are written as the game writes them and found without
// regard to letter case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/wait_unlocked.h"
#include "doorkit/platform/outcome.h"

namespace common {

// The configuration's name in the game directory.
inline constexpr std::string_view kConfigName = "espqorv.cfg";

struct GameFiles {
  std::string dir;             // the program's directory, ending in "/"
  std::string scoreFile;       // qqorv.sco: two header lines and one line per player
  std::string puzzleFile;      // puzzle.esp
  std::string dictionary;      // qqorv.esp
  std::string dateFile;        // qqorv.lst: the date of the last start
  std::string config;          // espqorv.cfg
  std::string tempScore;       // ~qqorv.tmp (rewrites go through the platform's own temporary files)
  std::string leagueConfig;    // IBBS.CFG: its presence switches league mode on
  std::string leagueBulletin;  // qorvibbs.ANS
  std::string hallOfFame;      // ibbshof.ans
  std::string topTenAnsi;      // ESPQQ1.ANS
  std::string topTenAscii;     // ESPQQ1.ASC
  std::string lastHigh;        // lasthigh.net: last month's winner, for the league utility
  std::string instructions;    // qqorvesp.ins
  // qqorv.lck: held by whichever program runs a sequence over the data files (the month's
  // roll-over, a score update); the league utility takes the same one. Never deleted.
  std::string lockFile;
  // qqorv.jnl: a roll-over's new state, written before the first file of it is replaced, so
  // that a roll-over cut short by a crash is finished by the next holder of the lock.
  std::string rollOverJournal;
};

// The file set in dir (which ends in "/").
GameFiles MakeGameFiles(std::string_view dir);
// The file set in the running program's directory.
GameFiles ProgramGameFiles();

// espqorv.cfg: seven values, read one after the other.
struct GameConfig {
  std::string bbsName;           // 1: menu entry 6 reads "6) Volver a " + this
  std::string reserved2;         // 2: read and ignored
  int32_t reserved3 = 0;         // 3: read and ignored (0 when it is not a number)
  std::string ansiCopyPath;      // 4: an extra copy of ESPQQ1.ANS (see HasExtraCopy)
  std::string asciiCopyPath;     // 5: an extra copy of ESPQQ1.ASC
  int32_t turnsPerDay = 1;       // 6: at least 1
  int32_t minutesPerPuzzle = 1;  // 7: 1 to 9
};

enum class ConfigProblem {
  Missing,     // no espqorv.cfg in the program's directory
  Short,       // fewer than seven values
  BadNumber,   // value 6 or 7 is not a whole number in its range
  Unreadable,  // the file exists but cannot be opened or read
};

// The reason is for the sysop, in the game's language.
struct ConfigFailure : platform::Failure {
  ConfigProblem kind = ConfigProblem::Missing;
  int values = 0;  // how many values the file held (up to seven)
};

using ConfigResult = platform::Result<GameConfig, ConfigFailure>;

// The configuration as the text of espqorv.cfg gives it. Values 6 and 7 must be whole numbers
// (6 within the 16-bit range, 7 within the 32-bit one); 6 below 1 becomes 1, 7 is kept to 1..9.
// A reason names the file as name.
ConfigResult ParseConfig(std::string_view text, std::string_view name = kConfigName);

// Reads files.config, waiting (with step) while another process holds it. Nothing is guessed: a
// missing, short or malformed file is a failure whose reason names the file and what is wrong;
// the game shows it and ends (EndOnFileFailure).
ConfigResult ReadConfig(const GameFiles& files, const WaitStep& step);

// Whether a bulletin copy path of values 4 and 5 asks for a copy: texts of two characters or fewer
// (empty, or a drive letter and colon) do not.
bool HasExtraCopy(std::string_view path);

}  // namespace common
