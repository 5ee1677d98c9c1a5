// The start-up that every processing run shares, run as processes on fixed dates: the run
// sequence number in lstibbs.dat, the coordinator's clean-up, the once-a-day guard, and the error
// log that a failing step writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "league_fixture.h"

namespace {

using e2e::LeagueRun;

constexpr const char* kDay7 = "@2026-12-07 10:00:00";
constexpr const char* kDay8 = "@2026-12-08 23:59:00";

std::string Record(int day, int sequence) {
  return std::string{static_cast<char>(day), 0, static_cast<char>(sequence), 0};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class StartUp : public ::testing::Test {
 protected:
  qvtest::GameDir dir;
  void Node(std::string_view gameId = "QORV002", std::string_view killFileSent = "Y",
            std::string_view own = "2:350/12", std::string_view hub = "2:350/1") {
    e2e::LayOutNode(dir, e2e::NodeConfigFor(dir, gameId, own, killFileSent, hub));
  }
  LeagueRun Run(const std::string& command = "STATUS", const std::string& when = kDay7) {
    LeagueRun run = e2e::RunLeague(dir, {command}, "", when);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    return run;
  }
};

TEST_F(StartUp, TheSequenceRunsFromOneTo99AndBackToOne) {
  Node();
  Run();
  EXPECT_EQ(dir.ReadFile("lstibbs.dat"), Record(7, 1)) << "made on the first run with today's day";
  Run();
  EXPECT_EQ(dir.ReadFile("lstibbs.dat"), Record(7, 2));
  dir.WriteFile("lstibbs.dat", Record(3, 41));
  Run();
  EXPECT_EQ(dir.ReadFile("lstibbs.dat"), std::string("\x03\x00\x2A\x00", 4)) << "the day stays as it was";
  dir.WriteFile("lstibbs.dat", Record(7, 98));
  Run();
  EXPECT_EQ(dir.ReadFile("lstibbs.dat"), Record(7, 99));
  Run();
  EXPECT_EQ(dir.ReadFile("lstibbs.dat"), Record(7, 1));
}

TEST_F(StartUp, DaySevenSequence42IsStoredAs07002A00) {
  Node("QORV002", "N");
  dir.WriteFile("lstibbs.dat", Record(6, 41));
  Run();
  EXPECT_EQ(dir.ReadFile("lstibbs.dat"), std::string("\x07\x00\x2A\x00", 4));
}

TEST_F(StartUp, TheCoordinatorDeletesThePreviousRunsScoreFile) {
  Node("QORV001");
  dir.WriteFile("lstibbs.dat", Record(7, 4));
  dir.WriteFile("QORV4.001", "last run's");
  dir.WriteFile("QORV3.001", "older");
  Run();
  EXPECT_FALSE(dir.Exists("QORV4.001"));
  EXPECT_TRUE(dir.Exists("QORV3.001"));

  dir.WriteFile("lstibbs.dat", Record(7, 99));
  dir.WriteFile("QORV99.001", "sequence 99's");
  Run();
  EXPECT_EQ(dir.ReadFile("lstibbs.dat"), Record(7, 1));
  EXPECT_TRUE(dir.Exists("QORV99.001")) << "after the wrap the number before 1 is 0";

  dir.WriteFile("QORV7.002", "a downlink's name is no coordinator's");
  Node("QORV002");
  dir.WriteFile("lstibbs.dat", Record(7, 7));
  Run();
  EXPECT_TRUE(dir.Exists("QORV7.002"));
}

TEST_F(StartUp, WithoutKillFileSentOneRunADay) {
  Node("QORV002", "N");
  LeagueRun first = Run("STATUS", kDay7);
  EXPECT_EQ(first.out, "") << "the day the file is made, its record already has today";
  EXPECT_EQ(dir.ReadFile("lstibbs.dat"), Record(7, 1));

  const LeagueRun nextDay = Run("STATUS", kDay8);
  EXPECT_TRUE(e2e::Printed(nextDay, "Sample usage:")) << "a new day: the help screen of an unknown word";
  EXPECT_EQ(dir.ReadFile("lstibbs.dat"), Record(8, 2));

  const LeagueRun again = Run("STATUS", kDay8);
  EXPECT_EQ(again.out, "") << "ended silently";
  EXPECT_EQ(dir.ReadFile("lstibbs.dat"), Record(8, 3)) << "after taking its sequence number";

  dir.WriteFile("QORVIBBS.ANS", "scores");
  Run("REMOVE", kDay8);
  EXPECT_TRUE(dir.Exists("ibbs.cfg")) << "REMOVE on such a day is ended too";
  EXPECT_FALSE(dir.Exists("qorvibbs.log"));
}

TEST_F(StartUp, WithKillFileSentEveryRunGoesOn) {
  Node("QORV002", "y");  // upper-cased when read
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(e2e::Printed(Run(), "Sample usage:"));
  EXPECT_EQ(dir.ReadFile("lstibbs.dat"), Record(7, 2));
}

struct FailingStep {
  const char* name;
  std::string own, hub;
  int loc;
  std::string text;
  std::string fileAccessed;  // relative to the game directory
};

void PrintTo(const FailingStep& c, std::ostream* os) { *os << c.name; }

class FailingStart : public StartUp, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(FailingStart, WritesExactlyThreeLinesWithItsStep) {
  const FailingStep& c = GetParam();
  Node("QORV002", "Y", c.own, c.hub);
  const LeagueRun run = Run("OUTBOUND");
  EXPECT_TRUE(e2e::Printed(run, "****************  ERROR ********************")) << run.out;
  const std::vector<std::string> lines = Lines(dir.ReadFile("qorvibbs.log"));
  ASSERT_EQ(lines.size(), 3u) << dir.ReadFile("qorvibbs.log");
  EXPECT_EQ(lines[0], std::string(74, '-'));
  EXPECT_EQ(lines[1].substr(0, 18), "12-07-2026 10:00:0") << "the date and the time of the failure";
  EXPECT_EQ(lines[1].substr(19), " " + c.text + " LOC:  " + std::to_string(c.loc));
  EXPECT_EQ(lines[2], "          Node ID: N/A File Accessed: " + dir.PathOf(c.fileAccessed));
  EXPECT_FALSE(dir.Exists("lstibbs.dat")) << "the run stopped at the failing step";
}

INSTANTIATE_TEST_SUITE_P(Qorvibbs, FailingStart,
                         ::testing::Values(FailingStep{"OwnAddressWithoutColon", "2350/12", "2:350/1", 2,
                                                       "Illegal function call", "espqorv.cfg"},
                                           FailingStep{"HubAddressWithoutSlash", "2:350/12", "2:350", 2,
                                                       "Illegal function call", "espqorv.cfg"},
                                           FailingStep{"AddressBeyond16Bits", "2:99999/12", "2:350/1", 2,
                                                       "Overflow", "espqorv.cfg"}),
                         [](const ::testing::TestParamInfo<FailingStep>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(StartUp, DamagedFilesAreLoggedAtTheirStep) {
  struct Case {
    std::string file, contents;
    int loc;
    std::string text;
  };
  const Case cases[] = {
      {"ibbs.cfg", "QORV002\r\n2:350/12\r\nQORV001\r\n2:350/1\r\nANORM\r\n", 1, "Input past end of file"},
      {"espqorv.cfg", "\"Quorvel BBS\"\r\n\"\"\r\n0\r\n", 2, "Input past end of file"},
      {"lstibbs.dat", std::string("\x07\x00", 2), 2, "Input past end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::remove(dir.PathOf("qorvibbs.log").c_str());
    std::remove(dir.PathOf("lstibbs.dat").c_str());
    Node();
    dir.WriteFile(c.file, c.contents);
    Run("BOTH");
    const std::vector<std::string> lines = Lines(dir.ReadFile("qorvibbs.log"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(" " + c.text + " LOC:  " + std::to_string(c.loc)), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "          Node ID: N/A File Accessed: " + dir.PathOf(c.file));
  }
}

TEST_F(StartUp, TheLogIsAppendedTo) {
  Node("QORV002", "Y", "nothing");
  Run();
  Run();
  const std::vector<std::string> lines = Lines(dir.ReadFile("qorvibbs.log"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], std::string(74, '-'));
}

TEST_F(StartUp, ADirectoryInThePlaceOfTheSequenceFile) {
  Node();
  dir.WriteFile("lstibbs.dat/.keep", "");
  Run();
  const std::vector<std::string> lines = Lines(dir.ReadFile("qorvibbs.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("Path/File access error LOC:  2"), std::string::npos) << lines[1];
}

}  // namespace
