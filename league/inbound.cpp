#include "league/inbound.h"

#include "doorkit/kit_text.h"
#include "league/hub.h"
#include "league/league_mail.h"
#include "league/record_files.h"
#include "league/run_files.h"

namespace league {

namespace {

constexpr int kPauseTicks = 18;
constexpr std::string_view kEsc = "\x1b";

std::string Column(std::string_view text, std::size_t width) {
  std::string out = WithoutControls(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string NameColour(std::string_view bbsName, std::string_view own) {
  return std::string(kEsc) + (bbsName == own ? "[36m" : "[31m");
}

std::string Rule() { return std::string(kEsc) + "[31m" + std::string(77, '-') + "\r\n"; }

std::string Line(std::string_view text) { return std::string(text) + "\r\n"; }

std::string Esc(std::string_view code) { return std::string(kEsc) + std::string(code); }

}  // namespace

std::string BulletinTimeText(std::string_view time) {
  int hour = doorkit::IntegerValue(time.substr(0, time.find(':')));
  const std::string_view suffix = hour < 12 ? " AM" : " PM";
  if (hour > 12) hour -= 12;
  const std::string_view rest = time.size() >= 6 ? time.substr(time.size() - 6) : time;
  return doorkit::IntText(hour) + std::string(rest) + std::string(suffix);
}

std::optional<std::string> ScoreColumn(int32_t score) {
  const std::string digits = (score >= 0 ? " " : "") + doorkit::IntText(score);
  if (digits.size() > 9) return std::nullopt;
  return std::string(9 - digits.size(), ' ') + digits + " ";
}

std::optional<std::string> HofBulletinLine(const HofRecord& r, std::string_view own) {
  const std::optional<std::string> score = ScoreColumn(r.score);
  if (!score || r.period.size() > 8) return std::nullopt;
  return Esc("[32m") + Column(r.period, 8) + NameColour(r.bbsName, own) + Column(r.name, 16) + Esc("[33m") +
         *score + Esc("[35m") + Column(r.bbsName, 22) + Esc("[31m") + Column(r.location, 20);
}

std::optional<std::string> ScoreBulletinLine(int place, const ScoreRecord& r, std::string_view own) {
  const std::optional<std::string> score = ScoreColumn(r.score);
  if (!score || place < 0 || place > kLastPlace) return std::nullopt;
  return Esc("[32m") + Column(doorkit::IntText(place), 4) + NameColour(r.bbsName, own) + Column(r.name, 16) +
         Esc("[33m") + *score + Esc("[35m") + Column(r.bbsName, 24) + Esc("[31m") + Column(r.location, 23);
}

std::string HofBulletin(const std::vector<HofRecord>& records, std::string_view own,
                        const LeftOutRecord& leftOut) {
  std::string text = Line(Esc("[?7h") + Esc("[255D") + Esc("[40m") + Esc("[33m") +
                          "                              INTER-BBS SCORES") +
                     Line(" ") + Line(Esc("[33m") + "                           Quorvel HALL of FAME") +
                     Rule();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].score == 0) continue;
    const std::optional<std::string> line = HofBulletinLine(records[i], own);
    if (line) {
      text += Line(*line);
    } else if (leftOut) {
      leftOut(i + 1, "its period or score does not fit its column");
    }
  }
  return text;
}

std::string ScoreBulletin(const std::vector<ScoreRecord>& records, std::string_view own,
                          std::string_view date, std::string_view time, const LeftOutRecord& leftOut) {
  std::string text = Line(Esc("[?7h") + Esc("[255D") + Esc("[40m") + Esc("[33m") +
                          "                          INTER-BBS CURRENT SCORES") +
                     Line(" ") +
                     Line(Esc("[31m") + "                   As Processed " + std::string(date) + " at " +
                          BulletinTimeText(time)) +
                     Rule();
  int place = 1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].score == 0) continue;
    if (place > kLastPlace) {
      if (leftOut) leftOut(i + 1, "places after 9999 are not listed");
      break;
    }
    const std::optional<std::string> line = ScoreBulletinLine(place, records[i], own);
    if (!line) {
      if (leftOut) leftOut(i + 1, "its score does not fit its column");
      continue;
    }
    text += Line(*line);
    ++place;
  }
  return text;
}

void RunInbound(RunContext& run) {
  ProcessingTitle(run, "                                     INBOUND");
  ScreenLine(*run.screen, " ");
  Progress(run, "Beginning Inbound Processing............ ", kPauseTicks);
  const LeaguePaths& p = run.paths;
  const bool hub = IsHub(run);
  const bool coordinator = run.nodeCode == kCoordinatorCode;
  auto writeBulletin = [&](std::string_view bulletin, RecordFile& source, auto make) {
    LeftOutLog leftOut{run, source.path};
    const std::string text = make([&](std::size_t number, std::string_view why) {
      NoteLeftOut(leftOut, WillLog(leftOut)
                               ? "Record " + std::to_string(number) + " of " + WithoutControls(source.path) +
                                     " left out of the bulletin: " + std::string(why)
                               : std::string());
    });
    FinishLeftOut(leftOut);
    Replace(run, bulletin, text);
  };
  // On a hub what came stays until it is passed on (hub.h): a run stopped before that finds it
  // again and does the whole of it.
  std::vector<std::string> received;

  // The sources: "" for none.
  std::string hofSource;
  const std::string sentHistory = InDirectory(run.config.inboundDir, "QHOF" + run.nodeCode + ".DAT");
  if (hub && coordinator) {
    hofSource = p.history;
  } else if (ReceivedLength(run, sentHistory)) {
    hofSource = sentHistory;
    if (hub) {
      RecordFile file = OpenRecordFile(run, 44, sentHistory);
      run.loc = 45;
      const std::vector<HofRecord> records = ReadHofRecords(run, file);
      Replace(run, p.history, HofRecordsText(records));
      received.push_back(sentHistory);
      hofSource = p.history;
    }
  }

  if (!hofSource.empty() && Exists(hofSource)) {
    Progress(run, "Updating Hall of Fame Bulletin..............", kPauseTicks);
    RecordFile file = OpenRecordFile(run, 46, hofSource);
    run.loc = 47;
    const std::vector<HofRecord> records = ReadHofRecords(run, file);
    writeBulletin(p.hofBulletin, file,
                  [&](const LeftOutRecord& leftOut) { return HofBulletin(records, run.bbsName, leftOut); });
  }

  std::string scoreSource;
  if (hub && coordinator) {
    scoreSource = p.leagueList;
  } else {
    const std::optional<std::string> chosen = SelectReceived(
        run,
        [&](int n) {
          return InDirectory(run.config.inboundDir, "QQ" + doorkit::IntText(n) + run.nodeCode + ".DAT");
        },
        EmptyCandidates::kChosen);
    scoreSource = chosen.value_or("");
    if (hub && chosen) {
      RecordFile file = OpenRecordFile(run, 50, *chosen);
      run.loc = 51;
      const std::vector<ScoreRecord> records = ReadScoreRecords(run, file);
      Replace(run, p.leagueList, ScoreRecordsText(records));
      received.push_back(*chosen);
      scoreSource = p.leagueList;
    }
  }

  if (!scoreSource.empty() && Exists(scoreSource)) {
    if (FileLength(scoreSource) == 0) {
      Delete(run, scoreSource);
    } else {
      Progress(run, "Updating Quorvel InterBBS Scores.......", kPauseTicks);
      RecordFile file = OpenRecordFile(run, 52, scoreSource);
      run.loc = 53;
      const std::vector<ScoreRecord> records = ReadScoreRecords(run, file);
      writeBulletin(p.scoreBulletin, file, [&](const LeftOutRecord& leftOut) {
        return ScoreBulletin(records, run.bbsName, platform::DateText(*run.clock),
                             platform::TimeText(*run.clock), leftOut);
      });
    }
  }

  if (hub) {
    RunHubForwarding(run, hofSource, scoreSource, received);
    return;
  }
  Progress(run, "Quorvel Inbound Processing Complete...........", kPauseTicks);
  Delete(run, hofSource);
  Delete(run, scoreSource);
}

}  // namespace league
