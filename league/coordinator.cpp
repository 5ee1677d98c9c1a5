#include "league/coordinator.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "doorkit/kit_text.h"
#include "league/league_mail.h"
#include "league/record_files.h"
#include "league/run_files.h"

namespace league {

namespace {

constexpr int kPauseTicks = 18;

// The records above 0, highest first.
std::string RankedText(const ScoreLines& records) {
  std::vector<int32_t> scores(records.lines.size());
  for (std::size_t i = 0; i < scores.size(); ++i) scores[i] = records.lines[i].score;
  std::string text;
  text.reserve(records.bytes.size());
  for (const uint32_t i : RankOrder(scores)) {
    if (scores[i] > 0) text += records.LineAt(i);
  }
  return text;
}

// The league score list and a copy of it for every downlink.
void RankLeague(RunContext& run) {
  const LeaguePaths& p = run.paths;
  if (!Exists(p.nodeScoreFile)) return;
  if (FileLength(p.nodeScoreFile) == 0) {
    Delete(run, p.nodeScoreFile);
    return;
  }
  // Counted (26) and loaded (27) in one pass: a failure of the read is the count's.
  RecordFile file = OpenRecordFile(run, 26, p.nodeScoreFile);
  const ScoreLines records = ReadScoreLines(run, file, 2);
  file.file.Close();
  const std::string ranked = RankedText(records);
  run.loc = 28;
  Replace(run, p.leagueList, ranked);

  if (!IsHub(run)) return;
  run.loc = 29;
  ForEachDownlink(run, Downlinks(run), [&](const DownlinkRecord& d) {
    run.loc = 29;
    const NetAddress destination = ParseAddress(d.address);
    const std::string list = InDirectory(p.leagueDir, DownlinkListName(run.sequence, d.code));
    // Replaced, not added to: a list the mailer kept from 99 runs ago must not double the league.
    AtStep(run, 30, p.leagueList);
    run.loc = 31;
    Replace(run, list, ranked);
    MailFile(run, "Quorvel IBBS", list, destination, d.packetStatus);
  });
}

bool HasPeriod(const std::vector<HofRecord>& history, std::string_view period) {
  return std::any_of(history.begin(), history.end(), [&](const HofRecord& r) { return r.period == period; });
}

void HallOfFame(RunContext& run) {
  const LeaguePaths& p = run.paths;
  if (TodayNumber(run) != 4 || !Exists(p.nodeHofFile)) return;
  RecordFile entries = OpenRecordFile(run, 37, p.nodeHofFile);
  const ScoreRecord best = BestOfMonth(ReadScoreRecords(run, entries));
  entries.file.Close();
  const std::string period = PreviousPeriod(run.month, run.year);
  std::vector<HofRecord> history;
  if (Exists(p.history)) {
    RecordFile old = OpenRecordFile(run, 38, p.history);
    run.loc = 39;
    history = ReadHofRecords(run, old);
  } else {
    run.loc = 40;
  }
  // The node hall-of-fame file goes only once the month is in the history and sent down: a run
  // stopped in between finds the month entered already, and this run sends the history as it is.
  if (!HasPeriod(history, period)) {
    history.insert(history.begin(), HofRecord{period, best.name, best.score, best.bbsName, best.location});
    Replace(run, p.historyWork, HofRecordsText(history));
    // In one rename, so that a run killed on the way leaves the old history or the new one.
    RenameOver(run, p.historyWork, p.history);
  }
  Delete(run, p.historyWork);
  const std::string text = HofRecordsText(history);

  AtStep(run, 41, p.hubList);
  if (!IsHub(run)) Fail(kFileNotFound, p.hubList);
  ForEachDownlink(run, Downlinks(run), [&](const DownlinkRecord& d) {
    const NetAddress destination = ParseAddress(d.address);
    const std::string copy = InDirectory(p.leagueDir, HistoryCopyName(d.code));
    AtStep(run, 42, p.history);
    run.loc = 43;
    Replace(run, copy, text);
    MailFile(run, "Quorvel HOF", copy, destination, d.packetStatus);
  });
  // The month goes into the history once.
  Delete(run, p.nodeHofFile);
}

}  // namespace

std::vector<uint32_t> RankOrder(const std::vector<int32_t>& scores) {
  // A stable radix sort, least significant byte first, on each score's distance below the
  // largest score: ascending distance is descending score, and records of equal scores keep the
  // order they came in.
  const std::size_t n = scores.size();
  std::vector<uint32_t> below(n), order(n), next(n);
  for (std::size_t i = 0; i < n; ++i) {
    below[i] = static_cast<uint32_t>(int64_t{INT32_MAX} - scores[i]);
    order[i] = static_cast<uint32_t>(i);
  }
  if (n == 0) return order;
  for (int shift = 0; shift < 32; shift += 8) {
    std::size_t count[257] = {};
    for (const uint32_t i : order) ++count[((below[i] >> shift) & 0xFF) + 1];
    if (count[((below[order[0]] >> shift) & 0xFF) + 1] == n) continue;  // one value only: nothing moves
    for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
    for (const uint32_t i : order) next[count[(below[i] >> shift) & 0xFF]++] = i;
    order.swap(next);
  }
  return order;
}

void RankScores(std::vector<ScoreRecord>& records) {
  std::vector<int32_t> scores(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) scores[i] = records[i].score;
  std::vector<ScoreRecord> ranked;
  ranked.reserve(records.size());
  for (const uint32_t i : RankOrder(scores)) ranked.push_back(std::move(records[i]));
  records = std::move(ranked);
}

std::string PreviousPeriod(std::string_view month, std::string_view year) {
  const int m = doorkit::IntegerValue(month);
  const int y = doorkit::IntegerValue(year);
  if (month == "01") return "12/" + doorkit::IntText(y - 1);
  return doorkit::IntText(m - 1) + "/" + std::string(year);
}

ScoreRecord BestOfMonth(const std::vector<ScoreRecord>& records) {
  ScoreRecord best{" ", 0, " ", " "};
  for (const ScoreRecord& r : records) {
    if (r.score > best.score) best = r;
  }
  return best;
}

void RunCoordinator(RunContext& run) {
  Progress(run, "Performing League Coordinator Functions........", kPauseTicks, 14);
  RankLeague(run);
  HallOfFame(run);
  Progress(run, "Quorvel Outbound Complete.............", kPauseTicks);
}

}  // namespace league
