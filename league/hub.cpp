#include "league/hub.h"

#include <optional>

#include "league/league_mail.h"
#include "league/record_files.h"
#include "league/run_files.h"

namespace league {

namespace {

constexpr int kPauseTicks = 18;

}  // namespace

void RunHubForwarding(RunContext& run, std::string_view hofSource, std::string_view scoreSource) {
  Progress(run, "Performing Regional Hub Functions............", kPauseTicks);
  const LeaguePaths& p = run.paths;
  if (run.nodeCode == kCoordinatorCode) {
    DeleteIfExists(p.leagueList);
    return;
  }
  AtStep(run, 56, p.hubList);
  const std::vector<DownlinkRecord> downlinks = Downlinks(run);
  std::optional<std::string> scores;  // read once, for every downlink
  std::optional<std::string> history;
  ForEachDownlink(run, downlinks, [&](const DownlinkRecord& d) {
    run.loc = 56;
    const NetAddress destination = ParseAddress(d.address);
    if (Exists(scoreSource)) {
      if (FileLength(scoreSource) == 0) {
        DeleteIfExists(scoreSource);
      } else {
        const std::string list = InDirectory(p.leagueDir, DownlinkListName(run.sequence, d.code));
        AtStep(run, 59, scoreSource);
        if (!scores) scores = ScoreRecordsText(ReadScoreRecords(run, scoreSource));
        run.loc = 60;
        ReplaceWholeFile(list, *scores);
        MailFile(run, "Quorvel IBBS", list, destination, d.packetStatus);
      }
    }
    const std::string copy = InDirectory(p.leagueDir, HistoryCopyName(d.code));
    if (Exists(p.history)) {
      AtStep(run, 61, p.history);
      if (!history) history = HofRecordsText(ReadHofRecords(run, p.history));
      run.loc = 62;
      ReplaceWholeFile(copy, *history);
    }
    if (Exists(copy)) MailFile(run, "Quorvel HOF File", copy, destination, d.packetStatus);
  });
  DeleteIfExists(p.history);
  DeleteIfExists(hofSource);
  DeleteIfExists(scoreSource);
  Progress(run, "Quorvel Inbound Processing Complete...........", kPauseTicks);
}

}  // namespace league
