#include "league/hub.h"

#include <optional>

#include "league/league_mail.h"
#include "league/record_files.h"
#include "league/run_files.h"

namespace league {

namespace {

constexpr int kPauseTicks = 18;

}  // namespace

void RunHubForwarding(RunContext& run, std::string_view hofSource, std::string_view scoreSource,
                      const std::vector<std::string>& received) {
  Progress(run, "Performing Regional Hub Functions............", kPauseTicks);
  const LeaguePaths& p = run.paths;
  if (run.nodeCode == kCoordinatorCode) {
    Delete(run, p.leagueList);
    return;
  }
  AtStep(run, 56, p.hubList);
  const std::vector<DownlinkRecord> downlinks = Downlinks(run);
  const bool historyCame = !hofSource.empty();
  std::optional<std::string> scores;  // read once, for every downlink
  std::optional<std::string> history;
  // Every downlink's files first, on the disk together; then the messages that attach them.
  struct Mail {
    const DownlinkRecord* downlink;
    NetAddress destination;
    std::string name, path;
  };
  std::vector<Mail> mail;
  ReplacementBatch files = BatchOf(run);
  ForEachDownlink(run, downlinks, [&](const DownlinkRecord& d) {
    run.loc = 56;
    const NetAddress destination = ParseAddress(d.address);
    if (!scoreSource.empty() && Exists(scoreSource)) {
      if (FileLength(scoreSource) == 0) {
        Delete(run, scoreSource);
      } else {
        const std::string list = InDirectory(p.leagueDir, DownlinkListName(run.sequence, d.code));
        if (scores) {
          AtStep(run, 59, scoreSource);
        } else {
          RecordFile file = OpenRecordFile(run, 59, scoreSource);
          run.loc = 60;
          scores = ScoreRecordsText(ReadScoreRecords(run, file));
        }
        run.loc = 60;
        AddReplacement(files, list, *scores);
        mail.push_back({&d, destination, "Quorvel IBBS", list});
      }
    }
    const std::string copy = InDirectory(p.leagueDir, HistoryCopyName(d.code));
    if (historyCame && Exists(p.history)) {
      if (history) {
        AtStep(run, 61, p.history);
      } else {
        RecordFile file = OpenRecordFile(run, 61, p.history);
        run.loc = 62;
        history = HofRecordsText(ReadHofRecords(run, file));
      }
      run.loc = 62;
      AddReplacement(files, copy, *history);
      mail.push_back({&d, destination, "Quorvel HOF File", copy});
    } else if (Exists(copy)) {
      mail.push_back({&d, destination, "Quorvel HOF File", copy});
    }
  });
  CommitReplacements(files);
  ReserveMessages(run, static_cast<int>(mail.size()));
  for (const Mail& m : mail) {
    run.nodeId = m.downlink->code;
    MailFile(run, m.name, m.path, m.destination, m.downlink->packetStatus);
  }
  // Every message is stored: what came has been passed on. The copies go after it, so that a run
  // stopped in between leaves only copies, which the next run removes without sending them again.
  for (const std::string& file : received) Delete(run, file);
  Delete(run, p.leagueList);
  Delete(run, p.history);
  Progress(run, "Quorvel Inbound Processing Complete...........", kPauseTicks);
}

}  // namespace league
