#include "common/game_files.h"

#include <limits>

#include "common/data_line.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/platform/files.h"

namespace common {

namespace {

constexpr int kConfigValues = 7;
// Seven values fit in a few hundred bytes; more than this is not read.
constexpr std::size_t kConfigMaxBytes = 64 * 1024;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

ConfigFailure Problem(ConfigProblem kind, std::string reason, int values = 0) {
  ConfigFailure f;
  f.reason = std::move(reason);
  f.kind = kind;
  f.values = values;
  return f;
}

}  // namespace

GameFiles MakeGameFiles(std::string_view dirView) {
  const std::string dir(dirView);
  GameFiles f;
  f.dir = dir;
  f.scoreFile = dir + "qqorv.sco";
  f.puzzleFile = dir + "puzzle.esp";
  f.dictionary = dir + "qqorv.esp";
  f.dateFile = dir + "qqorv.lst";
  f.config = dir + std::string(kConfigName);
  f.tempScore = dir + "~qqorv.tmp";
  f.leagueConfig = dir + "IBBS.CFG";
  f.leagueBulletin = dir + "qorvibbs.ANS";
  f.hallOfFame = dir + "ibbshof.ans";
  f.topTenAnsi = dir + "ESPQQ1.ANS";
  f.topTenAscii = dir + "ESPQQ1.ASC";
  f.lastHigh = dir + "lasthigh.net";
  f.instructions = dir + "qqorvesp.ins";
  f.lockFile = dir + "qqorv.lck";
  f.rollOverJournal = dir + "qqorv.jnl";
  return f;
}

GameFiles ProgramGameFiles() { return MakeGameFiles(platform::ProgramDir()); }

ConfigResult ParseConfig(std::string_view text, std::string_view name) {
  std::string values[kConfigValues];
  int count = 0;
  dataline::ItemCursor cursor{text};
  while (count < kConfigValues && dataline::NextItem(cursor, values[count])) ++count;
  if (count < kConfigValues) {
    return Problem(
        ConfigProblem::Short,
        std::string(name) + " tiene " + std::to_string(count) +
            std::string(" valores; necesita 7 (nombre del BBS, 2 reservados, 2 copias del boletín, "
                        "turnos por día, minutos por juego)"_cp),
        count);
  }
  const std::optional<int32_t> turns = dataline::Int32Item(values[5]);
  if (!turns || *turns < std::numeric_limits<int16_t>::min() ||
      *turns > std::numeric_limits<int16_t>::max()) {
    return Problem(ConfigProblem::BadNumber,
                   std::string(name) +
                       std::string(": el valor 6 (turnos por día) no es un número válido: "_cp) +
                       Quoted(values[5]),
                   count);
  }
  const std::optional<int32_t> minutes = dataline::Int32Item(values[6]);
  if (!minutes) {
    return Problem(ConfigProblem::BadNumber,
                   std::string(name) +
                       std::string(": el valor 7 (minutos por juego) no es un número válido: "_cp) +
                       Quoted(values[6]),
                   count);
  }
  GameConfig c;
  c.bbsName = values[0];
  c.reserved2 = values[1];
  c.reserved3 = dataline::Int32Item(values[2]).value_or(0);
  c.ansiCopyPath = values[3];
  c.asciiCopyPath = values[4];
  c.turnsPerDay = *turns < 1 ? 1 : *turns;
  c.minutesPerPuzzle = *minutes < 1 ? 1 : (*minutes > 9 ? 9 : *minutes);
  return c;
}

ConfigResult ReadConfig(const GameFiles& files, const WaitStep& step) {
  // Shared: the game only ever reads this file, so nodes starting together need not queue for it;
  // a program that writes it under an exclusive lock is still waited for.
  platform::File file;
  const platform::OpenResult opened =
      OpenUnlocked(files.config, platform::OpenMode::Read, platform::Share::Shared, file, step);
  if (platform::StatusOf(opened) == platform::OpenStatus::Missing) {
    return Problem(ConfigProblem::Missing, "Falta el fichero " + files.config);
  }
  if (!opened) return Problem(ConfigProblem::Unreadable, "No se puede abrir " + opened.reason());
  std::string text;
  if (!file.ReadAll(text, kConfigMaxBytes)) {
    return Problem(ConfigProblem::Unreadable, "No se puede leer " + files.config);
  }
  file.Close();
  // The reason names the file by its path, as every other one does: the log keeps it whole, the
  // caller is shown its name.
  return ParseConfig(text, files.config);
}

bool HasExtraCopy(std::string_view path) { return path.size() > 2; }

}  // namespace common
