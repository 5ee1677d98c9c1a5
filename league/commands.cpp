#include "league/commands.h"

#include <new>
#include <optional>

#include "common/data_line.h"
#include "doorkit/kit_text.h"
#include "doorkit/platform/cp437.h"
#include "league/error_log.h"
#include "league/inbound.h"
#include "league/node_config.h"
#include "league/outbound.h"
#include "league/run_files.h"

namespace league {

namespace {

constexpr int kMissingConfigPauseTicks = 36;
constexpr int kGameConfigItems = 7;

enum class Next { kGoOn, kEnd };

void SplitDate(RunContext& run, std::string_view date) {
  const std::size_t first = date.find('-');
  const std::size_t second = first == std::string_view::npos ? first : date.find('-', first + 1);
  run.month = std::string(date.substr(0, first));
  run.day = first == std::string_view::npos
                ? std::string()
                : std::string(
                      date.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
  run.year = std::string(date.size() <= 4 ? date : date.substr(date.size() - 4));
}

void MissingFileMessage(RunContext& run, std::string_view text) {
  LocalScreen& s = *run.screen;
  ScreenClear(s);
  ScreenLine(s);
  ScreenLine(s, text);
  ScreenLine(s);
  ScreenPause(s, kMissingConfigPauseTicks);
}

void ReadGameConfig(RunContext& run) {
  AtStep(run, 2, run.paths.gameConfig);
  const std::string text = ReadWholeFile(run.paths.gameConfig);
  dataline::ItemCursor cursor{text};
  std::string items[kGameConfigItems];
  for (std::string& item : items) {
    if (!dataline::NextItem(cursor, item)) Fail(kInputPastEnd, "espqorv.cfg holds fewer than 7 items");
  }
  run.bbsName = items[0];
  run.turnsPerDay = items[5];
  run.minutesPerGame = items[6];
}

// The run sequence number moves on by one in lstibbs.dat, which is made on the first run.
void AdvanceSequence(RunContext& run) {
  const std::string& path = run.paths.sequenceFile;
  run.fileAccessed = path;
  if (!Exists(path)) {
    run.sequence = 1;
    ReplaceWholeFile(path, SequenceBytes({static_cast<int16_t>(TodayNumber(run)), 1}));
    return;
  }
  platform::File file = OpenToUpdate(path);
  std::string bytes;
  if (!file.Read(kSequenceRecordSize, bytes)) Fail(ErrorNumberOf(platform::LastFileFailure()), path);
  SequenceRecord record = SequenceOf(bytes);
  run.sequence = NextSequence(record.sequence);
  record.sequence = static_cast<int16_t>(run.sequence);
  if (!file.Seek(0)) Fail(ErrorNumberOf(platform::LastFileFailure()), path);
  WriteOrFail(file, SequenceBytes(record), path);
}

// Without kill-file-sent the mailer would send the same files again: one run a day.
Next OnceADay(RunContext& run) {
  if (run.config.killFileSent != "N") return Next::kGoOn;
  const std::string& path = run.paths.sequenceFile;
  run.fileAccessed = path;
  platform::File file = OpenToUpdate(path);
  std::string bytes;
  if (!file.Read(kSequenceRecordSize, bytes)) Fail(ErrorNumberOf(platform::LastFileFailure()), path);
  SequenceRecord record = SequenceOf(bytes);
  if (record.day == TodayNumber(run)) return Next::kEnd;
  record.day = static_cast<int16_t>(TodayNumber(run));
  if (!file.Seek(0)) Fail(ErrorNumberOf(platform::LastFileFailure()), path);
  WriteOrFail(file, SequenceBytes(record), path);
  return Next::kGoOn;
}

void Remove(RunContext& run) {
  LocalScreen& s = *run.screen;
  ScreenClear(s);
  ScreenColor(s, 14, 0);
  ScreenLine(s);
  ScreenLine(s);
  const std::optional<std::string> answer =
      ScreenAsk(s, "¿Está suguro de querer borrar todos ficheros de datos de interbbs? (S)i (N)o"_cp);
  if (!answer || (*answer != "s" && *answer != "S")) return;
  DeleteIfExists(run.paths.nodeConfig);
  DeleteIfExists(run.paths.hubList);
  DeleteIfExists(run.paths.scoreBulletin);
}

// Start-up steps 2 to 11 and the command.
void Run(RunContext& run, std::string_view commandLine) {
  run.paths = MakeLeaguePaths(run.paths.programDir, 0, "");
  run.nodeId = std::string(kNotApplicable);
  run.fileAccessed = std::string(kNotApplicable);
  SplitDate(run, platform::DateText(*run.clock));

  LocalScreen& s = *run.screen;
  if (run.command == "SETUPHUB") {
    RunHubSetup(s, run.paths);
    return;
  }
  if (run.command == "SETUP") {
    RunNodeSetup(s, run.paths);
    return;
  }
  std::string_view untrimmedStart = commandLine;
  while (!untrimmedStart.empty() && untrimmedStart.front() == ' ') untrimmedStart.remove_prefix(1);
  if (untrimmedStart.size() < 2) {
    ShowHelp(s);
    return;
  }

  if (!Exists(run.paths.nodeConfig)) {
    MissingFileMessage(run, "No se encontró el fichero de configuración. Ejecute QORVIBBS SETUP."_cp);
    return;
  }
  AtStep(run, 1, run.paths.nodeConfig);
  run.config = ParseNodeConfig(ReadWholeFile(run.paths.nodeConfig));

  if (!Exists(run.paths.gameConfig)) {
    MissingFileMessage(run, "No se encontró la configuración de juego. "_cp);
    return;
  }
  ReadGameConfig(run);

  run.nodeCode = NodeCodeOf(run.config.gameId);
  run.own = ParseAddress(run.config.ownAddress);
  run.hub = ParseAddress(run.config.hubAddress);

  AdvanceSequence(run);

  run.paths = MakeLeaguePaths(run.paths.programDir, run.sequence, run.nodeCode);
  // League files are replaced through temporary files in the league directory; those of a run
  // killed while writing one (a league list runs to megabytes) would pile up unseen. A live run's
  // own are kept by their locks.
  platform::SweepDeadTemporaries(platform::FindExisting(run.paths.leagueDir).value_or(run.paths.leagueDir));
  if (run.nodeCode == kCoordinatorCode) {
    // The coordinator keeps its own score file for the mailer no longer than one run; after 99
    // the number before 1 is 0, so the file of 99 stays.
    DeleteIfExists(InDirectory(run.paths.programDir, NodeScoreFileName(run.sequence - 1, run.nodeCode)));
  }

  if (OnceADay(run) == Next::kEnd) return;

  if (run.command == "OUTBOUND") {
    RunOutbound(run);
  } else if (run.command == "INBOUND") {
    RunInbound(run);
  } else if (run.command == "REMOVE") {
    Remove(run);
  } else if (run.command == "BOTH") {
    RunOutbound(run);
    RunInbound(run);
  } else {
    ShowHelp(s);
  }
}

}  // namespace

int TodayNumber(const RunContext& run) { return doorkit::IntegerValue(run.day); }

void AtStep(RunContext& run, int loc, std::string_view fileAccessed) {
  run.loc = loc;
  run.fileAccessed = std::string(fileAccessed);
}

void AtPoint(const RunContext& run, std::string_view point) {
  if (run.atPoint) run.atPoint(run, point);
}

std::string CommandLineOf(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    line += args[i];
  }
  return line;
}

std::string CommandOf(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return doorkit::UpperAscii(line);
}

int NextSequence(int stored) {
  const int next = stored + 1;
  return (next < 1 || next > kLastSequence) ? 1 : next;
}

void ShowHelp(LocalScreen& s) {
  ScreenTitle(s, 22);
  ScreenColor(s, 9, 0);
  ScreenLine(s, "         You must include a command line parameter to run qorvibbs.");
  ScreenLine(s, "       Following is the list of valid commands and their description");
  ScreenLine(s);
  ScreenColor(s, 7, 0);
  for (std::string_view line : {
           "BOTH        Runs OUTBOUND and then INBOUND. This is the recommended",
           "            setting in most cases.",
           "SETUP       Use to create or edit your InterBBS config file. Must",
           "            run before you can use qorvibbs",
           "OUTBOUND    Creates the interbbs score files you will send to your",
           "            hub and creates the message headers. ",
           "INBOUND     Takes score files you recieved from your hub and creates",
           "            the score bulletins your game will use. Run this after",
           "            you poll your hub.",
           "REMOVE      Run this to delete interbbs files if you wish to ",
           "            discontinue interbbs play.",
           "SETUPHUB    Use to create the config files needed to act as a hub.",
       }) {
    ScreenLine(s, line);
  }
  ScreenColor(s, 14, 0);
  ScreenLine(s, "                        Sample usage:      qorvibbs SETUP");
  ScreenColor(s, 7, 0);
}

int RunLeague(std::string_view commandLine, std::string_view programDir, platform::BiosClock& clock,
              LocalScreen& screen, const PointHook& atPoint) {
  RunContext run;
  run.atPoint = atPoint;
  run.paths.programDir = std::string(programDir);
  run.paths.log = InDirectory(programDir, kLogName);
  run.clock = &clock;
  run.screen = &screen;
  run.command = CommandOf(commandLine);
  try {
    Run(run, commandLine);
  } catch (const RunFailure& failure) {
    HandleFailure(run, failure);
  } catch (const std::bad_alloc&) {
    HandleFailure(run, RunFailure{7, "out of memory"});
  } catch (const std::exception& e) {
    HandleFailure(run, RunFailure{51, e.what()});
  }
  ScreenEnd(screen);
  return 0;
}

}  // namespace league
