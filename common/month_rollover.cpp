#include "common/month_rollover.h"

#include "common/data_line.h"
#include "common/data_lock.h"
#include "common/file_exists.h"
#include "common/month_table.h"
#include "common/score_file.h"
#include "doorkit/platform/files.h"

namespace common {

namespace {

// A date file or a journal is one short line; more than this is not read.
constexpr std::size_t kSmallFileBytes = 4096;
constexpr std::string_view kJournalTitle = "Roll-over";

// The journal, one line:
//   "Roll-over","<new date>",<write lasthigh.net: 0 or 1>,<month best>,"<name>",<all-time best>,"<name>"
struct Journal {
  std::string date;
  bool lastHigh = false;
  MonthClose close;
};

std::string JournalText(const Journal& j) {
  using namespace dataline;
  return DataLine({TextItem(kJournalTitle), TextItem(j.date), NumberItem(j.lastHigh ? 1 : 0),
                   NumberItem(j.close.monthBest), TextItem(j.close.monthName), NumberItem(j.close.allBest),
                   TextItem(j.close.allName)});
}

std::optional<Journal> ParseJournal(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) return std::nullopt;  // written whole or not at all
  const std::vector<std::string> items = dataline::SplitItems(text.substr(0, end));
  if (items.size() != 7 || items[0] != kJournalTitle) return std::nullopt;
  const auto flag = dataline::Int32Item(items[2]);
  const auto monthBest = dataline::Int32Item(items[3]);
  const auto allBest = dataline::Int32Item(items[5]);
  if (!flag || !monthBest || !allBest || !MonthOfDate(items[1])) return std::nullopt;
  return Journal{items[1], *flag != 0, MonthClose{*monthBest, items[4], *allBest, items[6]}};
}

std::string DateFileText(std::string_view date) { return dataline::DataLine({dataline::TextItem(date)}); }

using platform::Failure;
using platform::Status;

// The first item of a small file, taken exclusively; empty for no file.
platform::Result<std::string> ReadFirstItem(std::string_view path, const WaitStep& step) {
  platform::File file;
  const platform::OpenResult opened =
      OpenUnlocked(path, platform::OpenMode::Read, platform::Share::Exclusive, file, step);
  if (platform::StatusOf(opened) == platform::OpenStatus::Missing) return std::string();
  if (!opened) return Failure{opened.reason()};
  std::string text;
  if (!file.ReadAll(text, kSmallFileBytes)) return Failure{std::string(path) + ": read error"};
  std::string item;
  dataline::ItemCursor cursor{text};
  if (!dataline::NextItem(cursor, item)) item.clear();
  return item;
}

// Replaces a data file whole, after waiting for any other program that has it open (unless this
// one holds it open itself, which no other program can then have).
Status<> ReplaceWhenFree(std::string_view path, std::string_view contents, const WaitStep& step,
                         platform::Sync sync = platform::Sync::Full, bool held = false) {
  if (!held) {
    if (Status<> free = WaitUnlocked(path, step); !free) return free;
  }
  return platform::ReplaceFile(path, contents, sync);
}

Status<> WriteDateFile(const GameFiles& files, std::string_view date, const WaitStep& step) {
  return ReplaceWhenFree(files.dateFile, DateFileText(date), step);
}

// The files of a close, in the order that keeps the journal's test sound: qqorv.lst last, so that
// while it still holds the old date the journal is known to be unfinished. Each file's data is on
// the disk before its rename; the directory goes to the disk once before the date file's rename
// (a crash before it loses at most renames the journal still redoes) and once after it, before the
// journal goes, so that no crash can keep the journal's removal and lose the date. scoresHeld:
// the caller holds the score file open with its exclusive lock.
Status<> ApplyJournal(const GameFiles& files, const Journal& j, const WaitStep& step,
                      bool scoresHeld = false) {
  const MonthClose& c = j.close;
  const PlayerRecord lastMonth = HeaderRecord(kLastMonthTitle, c.monthBest, c.monthName);
  const PlayerRecord allTime = HeaderRecord(kAllTimeTitle, c.allBest, c.allName);
  constexpr platform::Sync kDataOnly = platform::Sync::FileOnly;
  if (j.lastHigh) {
    if (Status<> r = ReplaceWhenFree(files.lastHigh, ScoreLineText(lastMonth), step, kDataOnly); !r) return r;
  }
  if (Status<> r = ReplaceWhenFree(files.scoreFile, ScoreLineText(lastMonth) + ScoreLineText(allTime), step,
                                   kDataOnly, scoresHeld);
      !r)
    return r;
  platform::SyncDirectoryOf(files.scoreFile);
  if (Status<> r = ReplaceWhenFree(files.dateFile, DateFileText(j.date), step, kDataOnly); !r) return r;
  platform::SyncDirectoryOf(files.dateFile);
  return platform::RemoveFile(files.rollOverJournal);
}

// The month's winner and the all-time best of the score file, by the strict rules. The score file
// is handed to *scores still open and locked, so that its replacement frees none of its blocks
// until the caller closes it.
Status<> CloseMonth(const GameFiles& files, const WaitStep& step, MonthClose& close, platform::File* scores) {
  PlayerRecord header1 = FreshHeader(1);
  PlayerRecord header2 = FreshHeader(2);
  std::vector<PlayerRecord> heads;
  close = MonthClose{};
  bool started = false;
  auto startAllTime = [&] {
    const PlayerRecord& best = header1.todayTurns > header2.todayTurns ? header1 : header2;
    close.allBest = best.todayTurns;
    close.allName = best.lastDate;
    started = true;
  };
  // Only a line that takes a title has its name copied.
  auto tally = [&](int32_t score, std::string_view name) {
    if (score > close.monthBest) {
      close.monthBest = score;
      close.monthName = name;
    }
    if (score > close.allBest) {
      close.allBest = score;
      close.allName = name;
    }
  };
  // One pass: the headers are the first two lines, so the all-time best is known before the first
  // line is tallied; they are tallied themselves once it is.
  const platform::OpenResult scanned = ScanScoreFile(
      files.scoreFile, platform::Share::Exclusive, step,
      [&](const ScoreLine& line) {
        if (line.number <= 2) {
          if (line.record) (line.number == 1 ? header1 : header2) = RecordOf(*line.record);
          heads.push_back(line.record ? RecordOf(*line.record) : FreshHeader(line.number));
          if (line.number == 2) {
            startAllTime();
            for (const PlayerRecord& h : heads) tally(h.monthScore, h.name);
          }
          return true;
        }
        if (line.record) tally(line.record->monthScore, line.record->name);
        return true;
      },
      // The all-time best is never below the month's best once the player lines begin, so a line
      // that cannot beat the month's best changes neither: its score is all that is read of it.
      ScoreScan{.floor = [&close] { return close.monthBest; }, .keepOpen = scores});
  if (platform::StatusOf(scanned) == platform::OpenStatus::Failed) return Failure{scanned.reason()};
  if (!started) {  // fewer than two lines
    startAllTime();
    for (const PlayerRecord& h : heads) tally(h.monthScore, h.name);
  }
  return {};
}

// Whether the date file holds today already, looked at without the data lock or waiting: the
// case of nearly every start, which then needs no lock and no rewrite. A file busy or unreadable
// just now says nothing; the locked path decides then.
bool DateFileHolds(const GameFiles& files, std::string_view today) {
  platform::File file;
  if (!platform::OpenFile(files.dateFile, platform::OpenMode::Read, platform::Share::Shared, file))
    return false;
  std::string text;
  if (!file.ReadAll(text, kSmallFileBytes)) return false;
  return text == DateFileText(today);
}

}  // namespace

Status<> FinishPendingRollOver(const GameFiles& files, const WaitStep& step) {
  if (!FEXIST(files.rollOverJournal)) return {};
  std::string text;
  {
    platform::File file;
    const platform::OpenResult opened =
        OpenUnlocked(files.rollOverJournal, platform::OpenMode::Read, platform::Share::Exclusive, file, step);
    if (platform::StatusOf(opened) == platform::OpenStatus::Missing) return {};
    if (!opened) return Failure{opened.reason()};
    if (!file.ReadAll(text, kSmallFileBytes)) return Failure{files.rollOverJournal + ": read error"};
  }
  const std::optional<Journal> journal = ParseJournal(text);
  // A journal appears whole through its rename; one that does not read was not written by us, and
  // nothing was replaced on its word.
  if (!journal) return platform::RemoveFile(files.rollOverJournal);
  const platform::Result<std::string> stored = ReadFirstItem(files.dateFile, step);
  if (!stored) return stored.failure();
  if (*stored == journal->date) return platform::RemoveFile(files.rollOverJournal);
  return ApplyJournal(files, *journal, step);
}

MonthCheckResult RollOverMonth(const GameFiles& files, std::string_view today, RollOverFor who,
                               const WaitStep& step, const std::function<void()>& onNewMonth) {
  MonthCheck result;
  // A journal left by a crash is finished by whoever takes the lock: not this shortcut.
  if (who == RollOverFor::Game && !FEXIST(files.rollOverJournal) && DateFileHolds(files, today)) {
    result.outcome = MonthOutcome::SameMonth;
    return result;
  }
  DataLock lock;
  if (Status<> locked = LockGameData(files, step, lock); !locked) return locked.failure();
  platform::SweepDeadTemporaries(files.dir);
  if (Status<> finished = FinishPendingRollOver(files, step); !finished) return finished.failure();

  const platform::Result<std::string> stored = ReadFirstItem(files.dateFile, step);
  if (!stored) return stored.failure();
  // A date file that names no month (or none at all) cannot say the month changed: it is renewed
  // like a missing one, and the month's scores stay.
  auto renewDate = [&]() -> MonthCheckResult {
    if (who == RollOverFor::Game) {
      if (Status<> written = WriteDateFile(files, today, step); !written) return written.failure();
    }
    return result;
  };
  if (!MonthOfDate(*stored)) {
    result.outcome = MonthOutcome::FirstStart;
    return renewDate();
  }
  if (stored->substr(0, 2) == today.substr(0, 2)) {
    result.outcome = MonthOutcome::SameMonth;
    return renewDate();
  }

  result.outcome = MonthOutcome::NewMonth;
  if (onNewMonth) onNewMonth();
  if (!FEXIST(files.scoreFile)) return renewDate();
  Journal journal;
  journal.date = std::string(today);
  journal.lastHigh = who == RollOverFor::League || FEXIST(files.leagueConfig);
  platform::File oldScores;
  if (Status<> closed = CloseMonth(files, step, journal.close, &oldScores); !closed) return closed.failure();
  if (Status<> r = platform::ReplaceFile(files.rollOverJournal, JournalText(journal)); !r) return r.failure();
  if (Status<> r = ApplyJournal(files, journal, step, oldScores.IsOpen()); !r) return r.failure();
  // The old file's blocks are freed once the lock is given back, by the caller.
  UnlockGameData(lock);
  result.oldScores = std::make_shared<platform::File>(std::move(oldScores));
  result.scoreFileReset = true;
  result.lastHighWritten = journal.lastHigh;
  result.closed = journal.close;
  return result;
}

}  // namespace common
