// The score file, the date file and lasthigh.net in their byte form, and the month's roll-over,
// on real files in a fresh directory; the roll-over as the caller sees it on a kit with a driven
// clock.
#include "common/score_file.h"
#include "common/month_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/data_lock.h"
#include "common/month_rollover.h"
#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/cp437.h"
#include "game/month_check.h"
#include "game_dir_fixture.h"
#include "kit_fixture.h"

namespace {

using common::MonthOutcome;
using common::PlayerRecord;
using common::RollOverFor;
using gamedirtest::GameDirTest;
using platform::OpenStatus;

const WaitStep kNeverWaits = [] { ADD_FAILURE() << "waited for a file that was free"; };

const std::string kFresh = "\"Last Month\",0,0,0,\"Nadie a\xA3n\"\r\n\"All Time\",0,0,0,\"Nadie a\xA3n\"\r\n";

std::string Header(std::string_view title, int best, std::string_view holder) {
  return "\"" + std::string(title) + "\",0," + std::to_string(best) + ",0,\"" + std::string(holder) +
         "\"\r\n";
}
std::string Player(std::string_view name, int score, int today = 1, int month = 1,
                   std::string_view date = "12-20-2026") {
  return "\"" + std::string(name) + "\"," + std::to_string(score) + "," + std::to_string(today) + "," +
         std::to_string(month) + ",\"" + std::string(date) + "\"\r\n";
}

// ---- Lines of the score file --------------------------------------------------------------------

TEST(ScoreLine, ReadsFiveFieldsWithNumbersInTwoToFour) {
  struct Case {
    std::string_view line;
    std::optional<PlayerRecord> record;
  };
  const std::vector<Case> cases = {
      {"\"Ana Gil\",1530,2,17,\"12-20-2026\"", PlayerRecord{"Ana Gil", 1530, 2, 17, "12-20-2026"}},
      // Below 0 no total or count is: such a number counts as 0.
      {"\"Last Month\",0,-40,0,\"\"", PlayerRecord{"Last Month", 0, 0, 0, ""}},
      {"\"Ana\",-2147483648,-2147483648,-2147483648,\"12-20-2026\"",
       PlayerRecord{"Ana", 0, 0, 0, "12-20-2026"}},
      {"\"Ana\",2147483647,2147483647,2147483647,\"x\"",
       PlayerRecord{"Ana", 2147483647, 2147483647, 2147483647, "x"}},
      {" Ana Gil , 5 , 1 , 1 , 12-20-2026 ", PlayerRecord{"Ana Gil", 5, 1, 1, "12-20-2026"}},
      {"\"Ana\",5,1,1,\"12-20-2026\",\"more\"", PlayerRecord{"Ana", 5, 1, 1, "12-20-2026"}},
      {"\"Ana\",5,1,1", std::nullopt},
      {"\"Ana\",cinco,1,1,\"12-20-2026\"", std::nullopt},
      {"\"Ana\",5,1,99999999999,\"12-20-2026\"", std::nullopt},
      {"", std::nullopt},
      {"\x01\x02\xff\x00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(common::ParseScoreLine(c.line), c.record) << c.line;
}

// A line's strict prefix may stand for the line only where no reader of the whole line can take
// another name or a higher score from it: such a line reads whole as that name and score, or not
// at all. Anything else has no prefix and is read whole.
TEST(ScoreLine, AStrictPrefixGivesTheNameAndScoreOfEveryReaderOrNone) {
  struct Case {
    std::string_view line;
    bool prefixed;
    std::string_view name = {};
    int32_t score = 0;
  };
  using namespace std::string_view_literals;
  const std::vector<Case> cases = {
      {"\"Ana Gil\",1530,2,17,\"12-20-2026\"", true, "Ana Gil", 1530},
      {"\"Nu\xa4"
       "ez, Ana\",250,1,1,\"12-20-2026\"",
       true,
       "Nu\xa4"
       "ez, Ana",
       250},                                                // a comma in the name
      {"\"Ana\",-500,1,1,\"12-20-2026\"", true, "Ana", 0},  // below 0 counts as 0
      {"\"Ana\",-0,1,1,\"x\"", true, "Ana", 0},
      {"\"Ana\",000150,1,1,\"x\"", true, "Ana", 150},  // leading zeros
      {"\"Ana\",999999999,1,1,\"x\"", true, "Ana", 999999999},
      {"\"\",7,1,1,\"x\"", true, "", 7},              // an empty name
      {"\"Ana\",5000,x,1,\"x\"", true, "Ana", 5000},  // damaged past the prefix
      {"\"Ana\",5000,1", true, "Ana", 5000},          // too few items
      {"\"Ana\",5000,", true, "Ana", 5000},
      {"\"Ctrl\x1aZ\",800,1,1,\"x\""sv, true, "Ctrl\x1aZ", 800},  // damaged: the mark ends the line
      {"\"Ana\",0000000000200,1,1,\"x\"", false},                 // more than nine digits
      {"\"Ana\",2147483648,1,1,\"x\"", false},
      {"\"Ana\",+300,1,1,\"x\"", false},  // a sign the strict form never writes
      {"\"Ana\", 350,1,1,\"x\"", false},  // blanks
      {"\"Ana\" ,350,1,1,\"x\"", false},
      {"\"Ana\",99 ,1,1,\"x\"", false},
      {" \"Ana\",350,1,1,\"x\"", false},
      {"Ana,350,1,1,\"x\"", false},            // no quotes
      {"\"Q\"\"uote\",400,1,1,\"x\"", false},  // a quote inside
      {"\"Ana,350,1,1", false},                // no closing quote
      {"\"Ana\",-,1,1,\"x\"", false},
      {"\"Ana\",50", false},  // no comma after the score
      {"\"Ana\"", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::string_view name;
    int32_t score = -1;
    const bool prefixed = common::StrictScorePrefix(c.line, name, score);
    EXPECT_EQ(prefixed, c.prefixed) << c.line;
    const std::optional<PlayerRecord> whole = common::ParseScoreLine(c.line);
    if (!prefixed) continue;
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(score, c.score) << c.line;
    if (whole) {
      EXPECT_EQ(whole->name, name) << c.line;
      EXPECT_EQ(whole->monthScore, score) << c.line;
    }
  }
}

TEST(ScoreLine, WritesTheStrictForm) {
  EXPECT_EQ(common::ScoreLineText({"Ana Gil", -3, 2, 17, "12-20-2026"}),
            "\"Ana Gil\",-3,2,17,\"12-20-2026\"\r\n");
}

TEST(MonthTable, GivesNameAndDaysWithFebruaryAlways29) {
  struct Case {
    std::string_view date;
    std::string_view name;
    int days;
  };
  const std::vector<Case> cases = {
      {"01-15-2027", "Enero", 31},     {"02-01-2027", "Febrero", 29},   {"02-01-2028", "Febrero", 29},
      {"04-30-2026", "Abril", 30},     {"06-01-2026", "Junio", 30},     {"09-09-2026", "Septiembre", 30},
      {"11-11-2026", "Noviembre", 30}, {"12-31-2026", "Diciembre", 31}, {"07-04-2026", "Julio", 31},
  };
  for (const Case& c : cases) {
    const auto m = common::MonthOfDate(c.date);
    ASSERT_TRUE(m) << c.date;
    EXPECT_EQ(m->name, c.name);
    EXPECT_EQ(m->days, c.days) << c.date;
  }
  for (std::string_view bad : {"00-01-2026", "13-01-2026", "1-05-2026", "", "x"})
    EXPECT_FALSE(common::MonthOfDate(bad)) << bad;
  EXPECT_EQ(common::DayOfMonth("03-10-2026"), 10);
  EXPECT_EQ(common::DayOfMonth("03-1"), 0);
}

// ---- Reading, creating and rewriting the score file --------------------------------------------

using ScoreFileTest = GameDirTest;

TEST_F(ScoreFileTest, CreatesTheTwoNobodyHeadersOnlyWhenThereIsNoFile) {
  platform::Status<> created = common::CreateScoreFile(files, kNeverWaits);
  ASSERT_TRUE(created) << created.reason();
  EXPECT_EQ(Contents("qqorv.sco"), kFresh);

  // Another node made it first and a player is in it already: it stays.
  const std::string made = kFresh + Player("Ana", 10);
  Write("qqorv.sco", made);
  created = common::CreateScoreFile(files, kNeverWaits);
  ASSERT_TRUE(created) << created.reason();
  EXPECT_EQ(Contents("qqorv.sco"), made);
}

TEST_F(ScoreFileTest, FindsTheFirstReadableLineWithTheName) {
  EXPECT_TRUE(common::FindPlayer(files, "Ana", kNeverWaits)->noScoreFile);
  Write("qqorv.sco", kFresh + "\"Ana\",bad,1,1,\"12-20-2026\"\r\n" + Player("ana", 1) +
                         std::string(1'000'000, 'A') + "\r\n" + Player("Ana", 50, 2, 4) + Player("Ana", 70));
  const common::PlayerFind find = common::FindPlayer(files, "Ana", kNeverWaits);
  ASSERT_TRUE(find.ok()) << find.reason();
  EXPECT_FALSE(find->noScoreFile);
  ASSERT_TRUE(find->record);
  EXPECT_EQ(*find->record, (PlayerRecord{"Ana", 50, 2, 4, "12-20-2026"}));
  EXPECT_FALSE(common::FindPlayer(files, "Bea", kNeverWaits)->record);
}

TEST_F(ScoreFileTest, ARewriteKeepsEveryLineItDoesNotChangeByteForByte) {
  const std::string odd = " Bea , 7 ,1,1, 12-19-2026\r\n";           // readable, not in the strict form
  const std::string damaged = "\"Cid\",siete,1,1,\"12-19-2026\"\n";  // damaged, LF alone
  const std::string huge = "\"Dan\"," + std::string(1'000'000, '9') + "\r\n";  // a megabyte line
  Write("qqorv.sco", Header("Last Month", 10, "X") + Header("All Time", 20, "Y") + odd + Player("Ana", 5) +
                         damaged + huge +
                         "\"Eva\",3,1,1,\"12-19-2026\"");  // the last line without its line end

  common::DataLock lock;
  ASSERT_TRUE(common::LockGameData(files, kNeverWaits, lock));
  common::ScoreEdit edit;
  int seen = 0;
  edit.player = [&](PlayerRecord& r) {
    ++seen;
    if (r.name != "Ana") return false;
    r.monthScore += 100;
    return true;
  };
  edit.append.push_back({"Fede", 9, 1, 1, "12-20-2026"});
  const platform::Status<> rewritten = common::RewriteScoreFile(files, lock, edit, kNeverWaits);
  ASSERT_TRUE(rewritten) << rewritten.reason();

  EXPECT_EQ(seen, 3);  // Bea, Ana and Eva: the damaged lines are never handed out
  EXPECT_EQ(Contents("qqorv.sco"),
            Header("Last Month", 10, "X") + Header("All Time", 20, "Y") + odd + Player("Ana", 105) + damaged +
                huge + "\"Eva\",3,1,1,\"12-19-2026\"\r\n" + Player("Fede", 9, 1, 1, "12-20-2026"));
}

TEST_F(ScoreFileTest, TheScanAndTheRewriteAgreeOnWhichLinesFitTheBound) {
  // Strict lines whose name (a letter of its own) pads them to a length, line ends not counted.
  auto strict = [](std::size_t length, int score, char letter) {
    const std::string tail = "\"," + std::to_string(score) + ",1,1,\"12-20-2026\"";
    return "\"" + std::string(length - tail.size() - 1, letter) + tail;
  };
  for (const std::string_view end : {"\r\n", "\n", ""}) {
    const std::vector<std::size_t> lengths = {4095, 4096, 4097, common::kMaxScoreLine};
    std::string text = kFresh;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      text += strict(lengths[i], 10 + static_cast<int>(i), static_cast<char>('p' + i));
      text += i + 1 < lengths.size() ? std::string_view("\r\n") : end;
    }
    Write("qqorv.sco", text);
    std::vector<bool> scanned;
    const platform::OpenResult scan = common::ScanScoreFile(files.scoreFile, platform::Share::Shared,
                                                            kNeverWaits, [&](const common::ScoreLine& line) {
                                                              if (line.number > 2)
                                                                scanned.push_back(line.record != nullptr);
                                                              return true;
                                                            });
    ASSERT_NE(platform::StatusOf(scan), OpenStatus::Failed) << scan.reason();
    common::DataLock lock;
    ASSERT_TRUE(common::LockGameData(files, kNeverWaits, lock));
    // The rewrite's ranker places the lines it read whole: each has a score of its own.
    common::TopTenRanker ranker;
    const platform::Status<> rewrite =
        common::RewriteScoreFile(files, lock, {}, kNeverWaits, {.ranker = &ranker});
    ASSERT_TRUE(rewrite) << rewrite.reason();
    common::UnlockGameData(lock);
    std::vector<bool> rewritten(lengths.size(), false);
    for (const common::TopTenRanker::Place& place : ranker.places) rewritten.at(place.line - 3) = true;
    const std::vector<bool> expected = {true, true, false, true};
    EXPECT_EQ(scanned, expected) << "line end " << end.size();
    EXPECT_EQ(rewritten, expected) << "line end " << end.size();
  }
}

TEST_F(ScoreFileTest, ARewriteWritesMissingHeadersFresh) {
  common::DataLock lock;
  ASSERT_TRUE(common::LockGameData(files, kNeverWaits, lock));
  const common::ScoreEdit append{{}, {{"Ana", 5, 1, 1, "12-20-2026"}}};
  struct Case {
    std::optional<std::string> before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {std::nullopt, kFresh + Player("Ana", 5)},
      {"", kFresh + Player("Ana", 5)},
      {Header("Last Month", 4, "Z"),
       Header("Last Month", 4, "Z") + Header("All Time", 0, "Nadie a\xA3n") + Player("Ana", 5)},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir + "qqorv.sco");
    if (c.before) Write("qqorv.sco", *c.before);
    const platform::Status<> rewritten = common::RewriteScoreFile(files, lock, append, kNeverWaits);
    ASSERT_TRUE(rewritten) << rewritten.reason();
    EXPECT_EQ(Contents("qqorv.sco"), c.after);
  }
  common::UnlockGameData(lock);
  EXPECT_FALSE(common::RewriteScoreFile(files, lock, append, kNeverWaits));
}

// ---- The month's roll-over on the files ---------------------------------------------------------

class RollOverTest : public GameDirTest {
 protected:
  common::MonthCheck Run(std::string_view today, RollOverFor who = RollOverFor::Game) {
    resets = 0;
    common::MonthCheckResult r = common::RollOverMonth(files, today, who, kNeverWaits, [this] { ++resets; });
    EXPECT_TRUE(r.ok()) << r.reason();
    EXPECT_FALSE(Exists("qqorv.jnl"));
    return r.ok() ? *r : common::MonthCheck{};
  }
  int resets = 0;
};

TEST_F(RollOverTest, ClosesTheMonthByTheStrictRules) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  const std::string none = "Nadie a\xA3n";
  const std::vector<Case> cases = {
      {"the first of two tied players wins; a lower month keeps the all-time line",
       Header("Last Month", 500, "Old") + Header("All Time", 900, "Best") + Player("Ana", 120) +
           Player("Bea", 300) + Player("Cid", 300),
       Header("Last Month", 300, "Bea") + Header("All Time", 900, "Best")},
      {"nobody above 0: no winner",
       Header("Last Month", 500, "Old") + Header("All Time", 900, "Best") + Player("Ana", 0),
       Header("Last Month", 0, "") + Header("All Time", 900, "Best")},
      {"a hand-edited line 1 above line 2 makes its winner the all-time holder",
       Header("Last Month", 1000, "Edit") + Header("All Time", 900, "Best") + Player("Ana", 300),
       Header("Last Month", 300, "Ana") + Header("All Time", 1000, "Edit")},
      {"equal headers: line 2 keeps the all-time title",
       Header("Last Month", 900, "One") + Header("All Time", 900, "Two"),
       Header("Last Month", 0, "") + Header("All Time", 900, "Two")},
      {"a month above the all-time best takes it; a tie does not",
       Header("Last Month", 0, none) + Header("All Time", 900, "Best") + Player("Ana", 900) +
           Player("Bea", 1200) + Player("Cid", 1200),
       Header("Last Month", 1200, "Bea") + Header("All Time", 1200, "Bea")},
      {"damaged lines are skipped, readable ones around them count",
       Header("Last Month", 0, none) + Header("All Time", 100, "Best") +
           "\"Ana\",9999,x,1,\"12-20-2026\"\r\n" + "\"Bea\"," + std::string(1'000'000, '9') +
           ",1,1,\"12-20-2026\"\r\n" + "garbage\r\n" + Player("Cid", 150),
       Header("Last Month", 150, "Cid") + Header("All Time", 150, "Cid")},
      {"a damaged header reads as a fresh one",
       "\"Last Month\",0,lots,0,\"Z\"\r\n" + Header("All Time", 50, "Best") + Player("Ana", 40),
       Header("Last Month", 40, "Ana") + Header("All Time", 50, "Best")},
      {"one line only: the missing header reads as fresh", Header("Last Month", 70, "Old"),
       Header("Last Month", 0, "") + Header("All Time", 70, "Old")},
      {"an empty file", "", Header("Last Month", 0, "") + kFresh.substr(kFresh.find("\"All"))},
      {"players in the header places still count for the month", Player("Ana", 80) + Player("Bea", 60),
       Header("Last Month", 80, "Ana") + Header("All Time", 80, "Ana")},
      {"lines that cannot beat the best so far are read by their score; the rest as a whole",
       Header("Last Month", 0, none) + Header("All Time", 450, "Best") + Player("Ana", 300) +
           "\"Bea\",300,x,1,\"12-20-2026\"\r\n" + "\"Cid\", 400 ,1,1,\"12-20-2026\"\r\n" +
           "\"Dan\",0000000000500,1,1,\"12-20-2026\"\r\n" + "\"Eve\",+450,1,1,\"12-20-2026\"\r\n" +
           "\"Fay\",9000,1\r\n" + Player("Gil", 500) + Player("Hal", -900) + "\"Ivo\",00500,1,1,\"x\"\r\n",
       Header("Last Month", 500, "Dan") + Header("All Time", 500, "Dan")},
  };
  for (const Case& c : cases) {
    Write("qqorv.sco", c.before);
    Write("qqorv.lst", "\"12-28-2026\"\r\n");
    const common::MonthCheck r = Run("01-03-2027");
    EXPECT_EQ(r.outcome, MonthOutcome::NewMonth) << c.what;
    EXPECT_TRUE(r.scoreFileReset) << c.what;
    EXPECT_EQ(resets, 1) << c.what;
    EXPECT_EQ(Contents("qqorv.sco"), c.after) << c.what;
    EXPECT_EQ(Contents("qqorv.lst"), "\"01-03-2027\"\r\n") << c.what;
  }
}

TEST_F(RollOverTest, WritesLastHighOnlyInLeagueMode) {
  const std::string scores =
      Header("Last Month", 0, "X") + Header("All Time", 900, "Best") + Player("Ana", 300);
  // Without IBBS.CFG an old lasthigh.net is neither rewritten nor deleted.
  Write("qqorv.sco", scores);
  Write("qqorv.lst", "\"12-28-2026\"\r\n");
  Write("lasthigh.net", "old");
  EXPECT_FALSE(Run("01-03-2027").lastHighWritten);
  EXPECT_EQ(Contents("lasthigh.net"), "old");

  // The league's node configuration under any spelling of its name.
  for (std::string_view name : {"ibbs.cfg", "Ibbs.Cfg"}) {
    std::filesystem::remove(dir + "lasthigh.net");
    std::filesystem::remove(dir + "ibbs.cfg");
    std::filesystem::remove(dir + "Ibbs.Cfg");
    Write(name, "");
    Write("qqorv.sco", scores);
    Write("qqorv.lst", "\"12-28-2026\"\r\n");
    EXPECT_TRUE(Run("01-03-2027").lastHighWritten) << name;
    EXPECT_EQ(Contents("lasthigh.net"), Header("Last Month", 300, "Ana")) << name;
  }

  // The league utility writes it whatever the game directory holds.
  std::filesystem::remove(dir + "Ibbs.Cfg");
  std::filesystem::remove(dir + "lasthigh.net");
  Write("qqorv.sco", scores);
  Write("qqorv.lst", "\"12-28-2026\"\r\n");
  EXPECT_TRUE(Run("01-03-2027", RollOverFor::League).lastHighWritten);
  EXPECT_EQ(Contents("lasthigh.net"), Header("Last Month", 300, "Ana"));
}

TEST_F(RollOverTest, LeavesTheScoresAloneOutsideANewMonth) {
  const std::string scores = kFresh + Player("Ana", 300);
  struct Case {
    const char* what;
    std::optional<std::string> dateFile;
    bool withScores;
    RollOverFor who;
    MonthOutcome outcome;
    int resets;
    std::optional<std::string> dateAfter;
  };
  const std::string today = "\"01-03-2027\"\r\n";
  const std::vector<Case> cases = {
      {"first start ever", std::nullopt, false, RollOverFor::Game, MonthOutcome::FirstStart, 0, today},
      {"same month number a year later", "\"01-20-2026\"\r\n", true, RollOverFor::Game,
       MonthOutcome::SameMonth, 0, today},
      {"same month, a date file of unquoted text", "01-02-2027\r\n", true, RollOverFor::Game,
       MonthOutcome::SameMonth, 0, today},
      {"a date file that names no month", "\"hola\"\r\n", true, RollOverFor::Game, MonthOutcome::FirstStart,
       0, today},
      {"an empty date file", "", true, RollOverFor::Game, MonthOutcome::FirstStart, 0, today},
      {"new month without a score file", "\"12-28-2026\"\r\n", false, RollOverFor::Game,
       MonthOutcome::NewMonth, 1, today},
      {"league: no date file", std::nullopt, true, RollOverFor::League, MonthOutcome::FirstStart, 0,
       std::nullopt},
      {"league: same month", "\"01-02-2027\"\r\n", true, RollOverFor::League, MonthOutcome::SameMonth, 0,
       "\"01-02-2027\"\r\n"},
      {"league: new month without a score file", "\"12-28-2026\"\r\n", false, RollOverFor::League,
       MonthOutcome::NewMonth, 0, "\"12-28-2026\"\r\n"},
  };
  for (const Case& c : cases) {
    for (std::string_view name : {"qqorv.lst", "qqorv.sco"}) std::filesystem::remove(dir + std::string(name));
    if (c.dateFile) Write("qqorv.lst", *c.dateFile);
    if (c.withScores) Write("qqorv.sco", scores);
    resets = 0;
    const common::MonthCheckResult r = common::RollOverMonth(
        files, "01-03-2027", c.who, kNeverWaits,
        c.who == RollOverFor::Game ? std::function<void()>([this] { ++resets; }) : std::function<void()>());
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.reason();
    EXPECT_EQ(r->outcome, c.outcome) << c.what;
    EXPECT_FALSE(r->scoreFileReset) << c.what;
    EXPECT_EQ(resets, c.resets) << c.what;
    EXPECT_EQ(Exists("qqorv.sco"), c.withScores) << c.what;
    if (c.withScores) {
      EXPECT_EQ(Contents("qqorv.sco"), scores) << c.what;
    }
    EXPECT_EQ(Exists("qqorv.lst"), c.dateAfter.has_value()) << c.what;
    if (c.dateAfter) {
      EXPECT_EQ(Contents("qqorv.lst"), *c.dateAfter) << c.what;
    }
    EXPECT_FALSE(Exists("lasthigh.net")) << c.what;
  }
}

TEST_F(RollOverTest, AStartOnTheDayStoredTakesNoLockAndRewritesNothing) {
  Write("qqorv.sco", kFresh + Player("Ana", 300));
  Write("qqorv.lst", "\"01-03-2027\"\r\n");
  const auto stamp = std::filesystem::last_write_time(dir + "qqorv.lst");
  // Another node holds the data lock through a long update: this start does not queue behind it.
  common::DataLock other;
  ASSERT_TRUE(common::LockGameData(files, kNeverWaits, other));
  const common::MonthCheckResult r =
      common::RollOverMonth(files, "01-03-2027", RollOverFor::Game, kNeverWaits);
  EXPECT_EQ(r->outcome, MonthOutcome::SameMonth);
  EXPECT_EQ(std::filesystem::last_write_time(dir + "qqorv.lst"), stamp);
  // Another day of the month, or today in another form, is written anew, under the lock.
  for (const std::string stored : {"\"01-02-2027\"\r\n", "01-03-2027\r\n"}) {
    Write("qqorv.lst", stored);
    int steps = 0;
    const common::MonthCheckResult later = common::RollOverMonth(files, "01-03-2027", RollOverFor::Game, [&] {
      if (++steps == 1) common::UnlockGameData(other);
    });
    EXPECT_EQ(later->outcome, MonthOutcome::SameMonth) << stored;
    EXPECT_EQ(steps, stored == "\"01-02-2027\"\r\n" ? 1 : 0) << stored;
    EXPECT_EQ(Contents("qqorv.lst"), "\"01-03-2027\"\r\n") << stored;
  }
}

TEST_F(RollOverTest, FinishesACloseThatACrashCutShortAndNeverClosesTwice) {
  const std::string oldScores =
      Header("Last Month", 500, "Old") + Header("All Time", 900, "Best") + Player("Ana", 300);
  const std::string closed = Header("Last Month", 300, "Ana") + Header("All Time", 900, "Best");
  const std::string journal = "\"Roll-over\",\"01-03-2027\",1,300,\"Ana\",900,\"Best\"\r\n";
  Write("IBBS.CFG", "");
  struct Case {
    const char* what;
    std::string scoresAtCrash;
    std::string dateAtCrash;
    std::string scoresAfter;
  };
  const std::vector<Case> cases = {
      {"journal written, nothing replaced", oldScores, "\"12-28-2026\"\r\n", closed},
      {"score file replaced, date file not", closed, "\"12-28-2026\"\r\n", closed},
      // Everything was done but the journal's deletion, and players have played since.
      {"all done but the journal removed", closed + Player("Bea", 40, 1, 1, "01-03-2027"),
       "\"01-03-2027\"\r\n", closed + Player("Bea", 40, 1, 1, "01-03-2027")},
  };
  for (const Case& c : cases) {
    Write("qqorv.sco", c.scoresAtCrash);
    Write("qqorv.lst", c.dateAtCrash);
    Write("qqorv.jnl", journal);
    Write("lasthigh.net", "");
    const common::MonthCheck r = Run("01-04-2027");
    EXPECT_EQ(r.outcome, MonthOutcome::SameMonth) << c.what;
    EXPECT_EQ(resets, 0) << c.what;
    EXPECT_EQ(Contents("qqorv.sco"), c.scoresAfter) << c.what;
    EXPECT_EQ(Contents("qqorv.lst"), "\"01-04-2027\"\r\n") << c.what;
  }
  // A journal that does not read is dropped without touching anything.
  Write("qqorv.sco", oldScores);
  Write("qqorv.lst", "\"01-03-2027\"\r\n");
  Write("qqorv.jnl", "\"Roll-over\",\"01-03-2027\",1,30");
  Run("01-04-2027");
  EXPECT_EQ(Contents("qqorv.sco"), oldScores);
}

TEST_F(RollOverTest, WaitsForAHeldScoreFileAndGoesOnWhenItIsFree) {
  Write("qqorv.sco", kFresh + Player("Ana", 300));
  Write("qqorv.lst", "\"12-28-2026\"\r\n");
  std::optional<platform::File> holder(std::in_place);
  ASSERT_EQ(platform::StatusOf(platform::OpenFile(dir + "qqorv.sco", platform::OpenMode::Read,
                                                  platform::Share::Exclusive, *holder)),
            OpenStatus::Ok);
  int steps = 0;
  const common::MonthCheckResult r = common::RollOverMonth(files, "01-03-2027", RollOverFor::Game, [&] {
    if (++steps == 2) holder.reset();
  });
  ASSERT_TRUE(r.ok()) << r.reason();
  EXPECT_TRUE(r->scoreFileReset);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(Contents("qqorv.sco"), Header("Last Month", 300, "Ana") + Header("All Time", 300, "Ana"));
}

TEST_F(RollOverTest, AFileInTheWayFailsWithItsName) {
  std::filesystem::create_directory(dir + "qqorv.lck");
  const common::MonthCheckResult r =
      common::RollOverMonth(files, "01-03-2027", RollOverFor::Game, kNeverWaits);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.reason().find("qqorv.lck"), std::string::npos) << r.reason();
  EXPECT_FALSE(Exists("qqorv.lst"));
}

// ---- The month's check as the caller sees it ------------------------------------------------------

class CheckMonthTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    f.Start();
  }
  // Runs the check; returns the ticks it took on the driven clock.
  int32_t Check() {
    const int32_t before = platform::Ticks(*f.kit.bios);
    game::CheckMonth(f.kit, files);
    return platform::Ticks(*f.kit.bios) - before;
  }
  kittest::KitFixture f{platform::LocalDateTime{2027, 1, 3, 10, 0, 0, 0}};
};

TEST_F(CheckMonthTest, ANewMonthShowsTheResetMessageAndPauses) {
  Write("qqorv.sco", kFresh + Player("Ana", 300));
  Write("qqorv.lst", "\"12-28-2026\"\r\n");
  EXPECT_EQ(Check(), game::kMonthCheckPauseTicks);

  const std::string message(
      std::string_view("Parece que es el primero en jugar este mes. Reseteando ficheros...."));
  const std::string row = f.Row(12);
  const std::size_t at = row.find(message);
  ASSERT_NE(at, std::string::npos) << row;
  EXPECT_EQ(at + 1, (80 - message.size()) / 2) << "centred as the kit centres, from column " << at + 1;
  EXPECT_EQ(f.kit.video.At(12, static_cast<int>(at) + 1).attr, 1 * 16 + 11);
  EXPECT_NE(f.conn->sent.find(message), std::string::npos);
  for (int r : {1, 11, 13, 23}) EXPECT_EQ(f.Row(r), std::string(80, ' ')) << "row " << r;
  EXPECT_EQ(Contents("qqorv.sco"), Header("Last Month", 300, "Ana") + Header("All Time", 300, "Ana"));
  EXPECT_EQ(Contents("qqorv.lst"), "\"01-03-2027\"\r\n");
}

TEST_F(CheckMonthTest, TheSameMonthPausesQuietlyAndTheFirstStartDoesNotPause) {
  const std::string sentBefore = f.conn->sent;
  EXPECT_EQ(Check(), 0);
  EXPECT_EQ(Contents("qqorv.lst"), "\"01-03-2027\"\r\n");
  EXPECT_FALSE(Exists("qqorv.sco"));

  Write("qqorv.lst", "\"01-20-2026\"\r\n");
  EXPECT_EQ(Check(), game::kMonthCheckPauseTicks);
  EXPECT_EQ(f.conn->sent, sentBefore);
  EXPECT_EQ(Contents("qqorv.lst"), "\"01-03-2027\"\r\n");
}

TEST_F(CheckMonthTest, AFileNoWaitCanCureEndsTheSessionWithItsName) {
  std::filesystem::create_directory(dir + "qqorv.lck");
  f.conn->Type("x");
  EXPECT_TRUE(kittest::EndsSession([&] { game::CheckMonth(f.kit, files); }));
  EXPECT_NE(f.conn->sent.find("qqorv.lck"), std::string::npos);
}

TEST_F(CheckMonthTest, ACallerWhoHangsUpWhileTheScoreFileIsHeldEndsTheSessionAndFreesTheLock) {
  const std::string scores = kFresh + Player("Ana", 300);
  Write("qqorv.sco", scores);
  Write("qqorv.lst", "\"12-28-2026\"\r\n");
  platform::File holder;
  ASSERT_EQ(platform::StatusOf(platform::OpenFile(dir + "qqorv.sco", platform::OpenMode::Read,
                                                  platform::Share::Exclusive, holder)),
            OpenStatus::Ok);
  f.conn->lost = true;
  EXPECT_TRUE(kittest::EndsSession([&] { game::CheckMonth(f.kit, files); }));
  // It ended in the wait for the score file, after the message of the new month.
  EXPECT_NE(f.conn->sent.find("Reseteando ficheros"), std::string::npos);
  EXPECT_EQ(Contents("qqorv.sco"), scores);
  EXPECT_EQ(Contents("qqorv.lst"), "\"12-28-2026\"\r\n");
  common::DataLock lock;
  EXPECT_TRUE(common::LockGameData(files, kNeverWaits, lock));
}

}  // namespace
