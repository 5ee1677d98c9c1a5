#include "league/outbound.h"

#include <memory>
#include <utility>

#include "common/data_line.h"
#include "common/data_lock.h"
#include "common/game_files.h"
#include "common/month_rollover.h"
#include "common/score_file.h"
#include "common/waits.h"
#include "league/coordinator.h"
#include "league/league_mail.h"
#include "league/record_files.h"
#include "league/run_files.h"

namespace league {

namespace {

constexpr int kPauseTicks = 18;
constexpr int kScoresPauseTicks = 32;

// A failure of the game's own file code, under the number of what the platform saw last.
[[noreturn]] void FailWith(const std::string& reason) {
  Fail(ErrorNumberOf(platform::LastFileFailure()), reason);
}

// The roll-over is one sequence under the lock; its failure names the file it was at, which tells
// the step: reading the score file (4), writing lasthigh.net (5), the score file (6) or the date
// file (7).
[[noreturn]] void FailRollOver(RunContext& run, const common::GameFiles& files, const std::string& reason) {
  const int lastNumber = ErrorNumberOf(platform::LastFileFailure());
  const std::string path = reason.substr(0, reason.find(": "));
  const bool closing = Exists(files.rollOverJournal);
  int loc = 3;
  if (path == files.lastHigh) {
    loc = 5;
  } else if (path == files.dateFile) {
    loc = 7;
  } else if (path == files.scoreFile) {
    loc = closing ? 6 : 4;
  }
  AtStep(run, loc, path == reason ? run.paths.scoreFile : path);
  const platform::FileFailure seen = platform::ExamineFailure(path, loc <= 4, loc >= 5);
  Fail(seen == platform::FileFailure::kOther ? lastNumber : ErrorNumberOf(seen), reason);
}

// A new month: the game's month is closed (its winner into lasthigh.net, the score file down to
// its two header lines, the date file renewed) under the game's data lock, each file replaced by a
// renamed temporary file. Without a date file or a score file nothing happens.
void RollOver(RunContext& run) {
  const LeaguePaths& p = run.paths;
  if (!Exists(p.dateFile) || !Exists(p.scoreFile)) return;
  AtStep(run, 3, p.scoreFile);
  const common::GameFiles files = common::MakeGameFiles(p.programDir);
  const common::MonthCheckResult result = common::RollOverMonth(
      files, platform::DateText(*run.clock), common::RollOverFor::League, DataLockWait(run));
  if (!result.ok()) FailRollOver(run, files, result.reason());
}

// The month's players above 0, with the game's two settings first.
void NodeScores(RunContext& run) {
  Progress(run, "Processing Score Files....................", kScoresPauseTicks);
  const LeaguePaths& p = run.paths;
  // The run number comes round every 99 runs: a file of that number that the mailer never sent,
  // or kept after sending it, belongs to a run long past, and nothing of it goes into this one.
  Delete(run, p.nodeScoreFile);
  if (!Exists(p.scoreFile)) return;
  AtStep(run, 8, p.scoreFile);
  std::vector<ScoreRecord> players;
  const platform::OpenResult scanned = common::ScanScoreFile(
      p.scoreFile, platform::Share::Shared, DataLockWait(run), [&](const common::ScoreLine& line) {
        if (line.number == 1) {
          // Open: what follows is the reading, with the node score file to be written.
          run.loc = 9;
          AtPoint(run, "reading " + std::string(kScoreFileName));
        }
        if (line.number > 2 && line.record && line.record->monthScore > 0) {
          players.push_back(ScoreRecord{std::string(line.record->name), line.record->monthScore, run.bbsName,
                                        run.config.location});
        }
        return true;
      });
  const platform::OpenStatus status = platform::StatusOf(scanned);
  const std::string& error = scanned.reason();
  if (status == platform::OpenStatus::Missing) Fail(kFileNotFound, p.scoreFile);
  if (status == platform::OpenStatus::Failed) {
    if (error.ends_with(": read error")) run.loc = 9;
    FailWith(error);
  }
  run.loc = 9;
  if (players.empty()) return;
  Replace(run, p.nodeScoreFile,
          SettingsText(run.turnsPerDay, run.minutesPerGame) + ScoreRecordsText(players));
}

// lasthigh.net: its one record, "Last Month",0,score,0,name.
ScoreRecord LastHigh(RunContext& run, RecordFile& file) {
  AtPoint(run, "reading " + std::string(kLastHighName));
  std::string text;
  if (!file.file.ReadAll(text, 64 * 1024)) Fail(ErrorNumberOf(platform::LastFileFailure()), file.path);
  const std::vector<std::string> items = dataline::SplitItems(text.substr(0, text.find_first_of("\r\n")));
  if (items.size() < 5) Fail(kInputPastEnd, file.path + " holds no whole record");
  const std::optional<int32_t> score = dataline::Int32Item(items[2]);
  if (!score) Fail(kTypeMismatch, file.path);
  return ScoreRecord{WithoutControls(items[4]), *score, run.bbsName, run.config.location};
}

// Adds records to the node score file: the run's first write makes it, with the two setting
// lines, and later ones add to it. Without records it is made only when settingsAlone.
void AddToNodeScoreFile(RunContext& run, const std::string& records, bool settingsAlone = false) {
  const LeaguePaths& p = run.paths;
  if (records.empty() && !settingsAlone) return;
  if (Exists(p.nodeScoreFile)) {
    if (records.empty()) return;
    Append(run, p.nodeScoreFile, records);
  } else {
    Replace(run, p.nodeScoreFile, SettingsText(run.turnsPerDay, run.minutesPerGame) + records);
  }
}

void HallOfFame(RunContext& run, bool hub, DirectoryListing& inbound) {
  Progress(run, "Checking for Hall of Fame Updates.............", kPauseTicks);
  const LeaguePaths& p = run.paths;
  const int day = TodayNumber(run);
  if (Exists(p.lastHigh)) {
    // A month has closed: last month's kept copies are no longer this month's news.
    if (hub) {
      run.loc = 10;
      ForEachDownlink(run, Downlinks(run), [&](const DownlinkRecord& d) {
        Delete(run, InDirectory(p.leagueDir, KeptCopyName(d.code)));
      });
    }
    Delete(run, p.nodeHofFile);
    AtStep(run, 11, p.lastHigh);
    // The game writes lasthigh.net at its own roll-over: read and deleted under the same lock.
    common::DataLock lock;
    const common::GameFiles files = common::MakeGameFiles(p.programDir);
    const platform::Status<> locked = common::LockGameData(files, DataLockWait(run), lock);
    if (!locked) FailWith(locked.reason());
    // As every holder that changes the game's data: from a whole state.
    platform::SweepDeadTemporaries(files.dir);
    if (const platform::Status<> finished = common::FinishPendingRollOver(files, DataLockWait(run));
        !finished)
      FailWith(finished.reason());
    if (day < 3) {
      RecordFile file = OpenRecordFile(run, 11, p.lastHigh);
      run.loc = 12;
      const ScoreRecord winner = LastHigh(run, file);
      Append(run, p.nodeHofFile, ScoreRecordLine(winner));
    }
    Delete(run, p.lastHigh);
  }
  if (!hub) return;
  run.loc = 13;
  ForEachDownlink(run, Downlinks(run), [&](const DownlinkRecord& d) {
    const std::string name = NodeHofFileName(d.code);
    const std::optional<std::string> found = FindListed(inbound, name);
    if (!found || !ReceivedLength(run, *found)) return;
    const std::string& received = *found;
    if (day < 4) {
      RecordFile file = OpenRecordFile(run, 14, received);
      run.loc = 15;
      const std::vector<ScoreRecord> records = ReadScoreRecords(run, file);
      if (!records.empty()) Append(run, p.nodeHofFile, ScoreRecordsText(records));
    }
    Delete(run, received);
    ForgetListed(inbound, name);
  });
}

void DownlinkScores(RunContext& run, DirectoryListing& inbound) {
  const LeaguePaths& p = run.paths;
  run.loc = 16;
  // The kept copies go to the disk together, and only then are the files they copy deleted.
  ReplacementBatch keptCopies = BatchOf(run);
  std::vector<std::pair<std::string, std::string>> consumed;  // each downlink's code and file
  ForEachDownlink(run, Downlinks(run), [&](const DownlinkRecord& d) {
    run.loc = 16;
    const std::optional<std::string> chosen = SelectReceived(
        run, inbound, [&](int n) { return NodeScoreFileName(n, d.code); }, EmptyCandidates::kSkipped);
    const std::string kept = InDirectory(p.leagueDir, KeptCopyName(d.code));
    if (chosen) {
      RecordFile received = OpenRecordFile(run, 17, *chosen);
      run.loc = 18;
      const ScoreFile file = ReadScoreFile(run, received, 2);
      received.file.Close();
      if (file.settings[0] != run.turnsPerDay || file.settings[1] != run.minutesPerGame) {
        // Left where it is: the next run looks at it again.
        LogLine(run, "Downlink System " + WithoutControls(d.code) + ". Invalid plays per day!");
        return;
      }
      AddToNodeScoreFile(run, ScoreRecordsAbove(file.records, 0));
      AtStep(run, 19, *chosen);
      run.loc = 20;
      AddReplacement(keptCopies, kept,
                     SettingsText(file.settings[0], file.settings[1]) + ScoreRecordsText(file.records));
      consumed.emplace_back(d.code, *chosen);
      return;
    }
    if (!Exists(kept)) return;
    // No news from that downlink: its last file stands for it until the month closes.
    RecordFile copy = OpenRecordFile(run, 21, kept);
    run.loc = 22;
    const ScoreFile file = ReadScoreFile(run, copy, 2);
    AddToNodeScoreFile(run, ScoreRecordsText(file.records), true);
  });
  run.loc = 20;
  CommitReplacements(keptCopies);
  for (const auto& [code, path] : consumed) {
    run.nodeId = code;
    AtStep(run, 20, path);
    Delete(run, path);
  }
}

void MailToHub(RunContext& run) {
  Progress(run, "Preparing Outbound Mail.............", kPauseTicks);
  const LeaguePaths& p = run.paths;
  const NetAddress hub = run.hub;
  if (Exists(p.nodeScoreFile)) {
    if (FileLength(p.nodeScoreFile) == 0) {
      Delete(run, p.nodeScoreFile);
    } else {
      MailFile(run, "Quorvel IBBS", p.nodeScoreFile, hub, run.config.packetStatus);
    }
  }
  if (TodayNumber(run) < 4 && Exists(p.nodeHofFile)) {
    MailFile(run, "Quorvel HOF Data", p.nodeHofFile, hub, run.config.packetStatus);
  }
}

}  // namespace

WaitStep DataLockWait(RunContext& run) {
  auto tries = std::make_shared<int>(0);
  platform::BiosClock* clock = run.clock;
  return [tries, clock] {
    if (++*tries > kDataLockTries) Fail(kPathFileAccess, "the game's data lock stayed taken");
    WaitTicks(*clock, kDataLockRetryTicks);
  };
}

void RunOutbound(RunContext& run) {
  ProcessingTitle(run, "                                     OUTBOUND");
  Progress(run, "Beginning Outbound Processing...........", kPauseTicks);
  RollOver(run);
  NodeScores(run);
  const bool hub = IsHub(run);
  // The inbound directory read once for every downlink's files.
  DirectoryListing inbound = hub ? ListDirectory(run.config.inboundDir) : DirectoryListing{};
  HallOfFame(run, hub, inbound);
  if (hub) DownlinkScores(run, inbound);
  if (run.nodeCode == kCoordinatorCode) {
    RunCoordinator(run);
    return;
  }
  MailToHub(run);
}

}  // namespace league
