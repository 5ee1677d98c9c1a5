// The league's records read back as they were written, the sequence record's bytes, the names
// and places of the league files, and the choice of a received file among numbered ones.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "doorkit/platform/cp437.h"
#include "doorkit/platform/files.h"
#include "league/commands.h"
#include "league/league_files.h"
#include "league/record_files.h"
#include "league/run_failure.h"
#include "run_failure_of.h"
#include "tests/support/game_dir.h"

namespace {

using namespace league;

using leaguetest::FailureOf;

TEST(LeagueRecords, ScoreAndHallOfFameLinesReadBackField_by_field) {
  const ScoreRecord plain{std::string("Ana Gómez"_cp), 1530, "Quorvel BBS", "Madrid   "};
  EXPECT_EQ(ScoreRecordLine(plain), "\"Ana G\xA2mez\",1530,\"Quorvel BBS\",\"Madrid   \"\r\n");
  const ScoreRecord comma{std::string("Pérez, Juan"_cp), -5, "Sur, BBS", ""};
  const HofRecord month{"3/1997", "Luis", 0, "Norte BBS", "Bilbao   "};
  ItemReader reader = ReaderOf(ScoreRecordLine(plain) + ScoreRecordLine(comma) + HofRecordLine(month));
  EXPECT_EQ(ReadScoreRecord(reader), plain);
  EXPECT_EQ(ReadScoreRecord(reader), comma) << "a comma inside a quoted name stays in the name";
  EXPECT_EQ(ReadHofRecord(reader), month);
  EXPECT_TRUE(AtEnd(reader));
}

TEST(LeagueRecords, ADoubleQuoteInANameCannotSurvive) {
  ItemReader reader = ReaderOf(ScoreRecordLine({"El \"Rayo\"", 10, "BBS", "X   "}));
  const ScoreRecord back = ReadScoreRecord(reader);
  EXPECT_NE(back.name, "El \"Rayo\"");
  EXPECT_EQ(back.name, "El 'Rayo'") << "stored as an apostrophe, so the line keeps its four items";
  EXPECT_EQ(back.score, 10);
  EXPECT_TRUE(AtEnd(reader));
}

TEST(LeagueRecords, SettingLinesAndRecordsOfANodeScoreFile) {
  ItemReader reader =
      ReaderOf(SettingLine("3") + SettingLine("5") + ScoreRecordLine({"Ana", 7, "B", "L   "}));
  EXPECT_EQ(ReadText(reader), "3");
  EXPECT_EQ(ReadText(reader), "5");
  EXPECT_EQ(ReadScoreRecord(reader).score, 7);
  EXPECT_TRUE(AtEnd(reader));
}

TEST(LeagueRecords, AShortRecordOrANonNumberFails) {
  EXPECT_EQ(FailureOf([] {
              ItemReader r = ReaderOf("\"Ana\",12,\"BBS\"\r\n");
              ReadScoreRecord(r);
            }),
            kInputPastEnd);
  EXPECT_EQ(FailureOf([] {
              ItemReader r = ReaderOf("\"Ana\",doce,\"BBS\",\"L\"\r\n");
              ReadScoreRecord(r);
            }),
            kTypeMismatch);
  EXPECT_EQ(FailureOf([] {
              ItemReader r = ReaderOf("\"Ana\",99999999999,\"BBS\",\"L\"\r\n");
              ReadScoreRecord(r);
            }),
            kTypeMismatch)
      << "beyond 32 bits";
}

TEST(SequenceRecord, DaySevenSequence42IsFourLittleEndianBytes) {
  EXPECT_EQ(SequenceBytes({7, 42}), std::string("\x07\x00\x2A\x00", 4));
  EXPECT_EQ(SequenceOf(std::string("\x07\x00\x2A\x00", 4)), (SequenceRecord{7, 42}));
  EXPECT_EQ(SequenceOf(std::string("\x1F\x00\x63\x00\xFF", 5)), (SequenceRecord{31, 99}));
  EXPECT_EQ(FailureOf([] { SequenceOf(std::string("\x07\x00", 2)); }), kInputPastEnd);
}

TEST(SequenceRecord, TheRunNumberGoesOneTo99AndBackToOne) {
  int sequence = 0;  // no lstibbs.dat yet: the first run is 1
  for (int run = 1; run <= 200; ++run) {
    sequence = NextSequence(sequence);
    EXPECT_EQ(sequence, (run - 1) % 99 + 1);
  }
  // A damaged file's number outside 1-99 starts again at 1, never a negative name.
  EXPECT_EQ(NextSequence(-7), 1);
  EXPECT_EQ(NextSequence(500), 1);
  EXPECT_EQ(NextSequence(32767), 1);
}

TEST(LeagueNames, EveryFileHasItsNameAndPlace) {
  struct Case {
    std::string got, want;
  };
  const LeaguePaths p = MakeLeaguePaths("/srv/q/", 42, "002");
  const Case cases[] = {
      {NodeScoreFileName(42, "002"), "QORV42.002"},
      {NodeScoreFileName(0, "001"), "QORV0.001"},
      {NodeHofFileName("003"), "qibbshof.003"},
      {KeptCopyName("003"), "qorv.003"},
      {DownlinkListName(7, "003"), "QQ7003.DAT"},
      {HistoryCopyName("003"), "QHOF003.DAT"},
      {InDirectory("/var/spool/net", "2.msg"), "/var/spool/net/2.msg"},
      {InDirectory("/var/spool/net/", "2.msg"), "/var/spool/net/2.msg"},
      {p.leagueDir, "/srv/q/ibbs"},
      {p.nodeScoreFile, "/srv/q/QORV42.002"},
      {p.nodeHofFile, "/srv/q/qibbshof.002"},
      {p.sequenceFile, "/srv/q/lstibbs.dat"},
      {p.nodeConfig, "/srv/q/ibbs.cfg"},
      {p.hubList, "/srv/q/ibbshub.cfg"},
      {p.gameConfig, "/srv/q/espqorv.cfg"},
      {p.scoreFile, "/srv/q/qqorv.sco"},
      {p.dateFile, "/srv/q/qqorv.lst"},
      {p.lastHigh, "/srv/q/lasthigh.net"},
      {p.hofBulletin, "/srv/q/IBBSHOF.ANS"},
      {p.scoreBulletin, "/srv/q/qorvibbs.ANS"},
      {p.log, "/srv/q/qorvibbs.log"},
      {p.leagueList, "/srv/q/ibbs/qorvibbs.dat"},
      {p.history, "/srv/q/ibbs/qibbshof.dat"},
      {p.historyWork, "/srv/q/ibbs/HOFWORK.TMP"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // The longest base name still has the platform's eight characters at most.
  EXPECT_LE(DownlinkListName(99, "999").find('.'), 8u);
}

// Each case twice: a look-up of each name on its own, and look-ups in one listing of the directory
// read before the choice (what a hub does for each of its downlinks).
class NumberedFiles : public ::testing::TestWithParam<bool> {
 protected:
  qvtest::GameDir dir;
  platform::DrivenClock clock{platform::LocalDateTime{2026, 12, 15, 10, 0, 0, 0}};
  RunContext run = [this] {
    RunContext r;
    r.paths.log = dir.PathOf("qorvibbs.log");
    r.clock = &clock;
    return r;
  }();
  std::string Received(int n) const { return dir.PathOf("in/" + NodeScoreFileName(n, "003")); }
  std::function<std::string(int)> PathOf() const {
    return [this](int n) { return Received(n); };
  }
  std::optional<std::string> Select(EmptyCandidates empty) {
    if (!GetParam()) return SelectReceived(run, PathOf(), empty);
    DirectoryListing listing = ListDirectory(dir.PathOf("in"));
    std::optional<std::string> chosen = SelectReceived(
        run, listing, [](int n) { return NodeScoreFileName(n, "003"); }, empty);
    for (int n = 1; n <= 99; ++n) {
      EXPECT_EQ(FindListed(listing, NodeScoreFileName(n, "003")).has_value(),
                platform::FindExisting(Received(n)).has_value())
          << n << ": the listing forgets what was deleted";
    }
    return chosen;
  }
};
INSTANTIATE_TEST_SUITE_P(EachNameOrOneListing, NumberedFiles, ::testing::Bool());

TEST_P(NumberedFiles, TheHighestNumberIsChosenAndTheLowerOnesDeleted) {
  dir.WriteFile("in/QORV3.003", "newer\r\n");
  dir.WriteFile("in/QORV98.003", "older\r\n");
  dir.WriteFile("in/QORV50.004", "another downlink\r\n");
  const std::optional<std::string> chosen = Select(EmptyCandidates::kSkipped);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, Received(98));
  EXPECT_FALSE(dir.Exists("in/QORV3.003")) << "a lower number goes even when it is newer";
  EXPECT_TRUE(dir.Exists("in/QORV98.003"));
  EXPECT_TRUE(dir.Exists("in/QORV50.004"));
}

TEST_P(NumberedFiles, AnEmptyCandidateIsSkippedOnlyWithTheLengthTest) {
  dir.WriteFile("in/QORV13.003", "");
  dir.WriteFile("in/QORV12.003", "scores\r\n");
  dir.WriteFile("in/QORV2.003", "old\r\n");
  EXPECT_EQ(Select(EmptyCandidates::kSkipped), Received(12));
  EXPECT_FALSE(dir.Exists("in/QORV13.003"));
  EXPECT_FALSE(dir.Exists("in/QORV2.003"));

  dir.WriteFile("in/QORV40.003", "");
  EXPECT_EQ(Select(EmptyCandidates::kChosen), Received(40));
  EXPECT_TRUE(dir.Exists("in/QORV40.003"));
  EXPECT_FALSE(dir.Exists("in/QORV12.003"));
}

TEST_P(NumberedFiles, NamesFromOtherNodesMatchInAnyLetterCase) {
  dir.WriteFile("in/qorv7.003", "lower case from a mailer\r\n");
  dir.WriteFile("in/Qorv52.003", "mixed\r\n");
  const std::optional<std::string> chosen = Select(EmptyCandidates::kChosen);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(platform::FindExisting(*chosen), dir.PathOf("in/Qorv52.003")) << *chosen;
  EXPECT_FALSE(dir.Exists("in/qorv7.003"));
  EXPECT_TRUE(dir.Exists("in/Qorv52.003"));
}

// What is under a received name but no regular file is never taken nor deleted, only logged: the
// regular file below it is chosen.
TEST_P(NumberedFiles, ALinkOrAFifoIsLoggedAndLeftAlone) {
  dir.WriteFile("secret.txt", "\"3\"\r\n\"5\"\r\n");
  dir.WriteFile("in/QORV20.003", "scores\r\n");
  dir.WriteFile("in/QORV10.003", "older\r\n");
  ASSERT_EQ(::symlink(dir.PathOf("secret.txt").c_str(), Received(60).c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.PathOf("in/qorv50.003").c_str(), 0600), 0);
  EXPECT_EQ(Select(EmptyCandidates::kSkipped), Received(20));
  EXPECT_TRUE(std::filesystem::is_symlink(Received(60)));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.PathOf("in/qorv50.003")));
  EXPECT_FALSE(dir.Exists("in/QORV10.003"));
  const std::string log = dir.ReadFile("qorvibbs.log");
  const std::string left = "Left alone, no regular file: ";
  EXPECT_NE(log.find(left + Received(60) + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(left, log.find(left) + 1), std::string::npos) << "the FIFO too: " << log;
}

TEST_P(NumberedFiles, NothingToChoose) {
  dir.WriteFile("in/.keep", "");
  EXPECT_FALSE(Select(EmptyCandidates::kSkipped));
  dir.WriteFile("in/QORV100.003", "beyond 99\r\n");
  EXPECT_FALSE(Select(EmptyCandidates::kChosen));
  EXPECT_TRUE(dir.Exists("in/QORV100.003"));
}

}  // namespace
