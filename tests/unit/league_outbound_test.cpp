// OUTBOUND on real game directories: the month roll-over, the node score file, the hall-of-fame
// steps by day of month, a hub's merge of its downlinks' files, and the messages to the hub.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/data_lock.h"
#include "common/game_files.h"
#include "league_node_fixture.h"

namespace {

using leaguetest::Crlf;
using leaguetest::Day;
using leaguetest::Node;

const std::string kHeaders = Crlf({"\"Last Month\",0,900,0,\"Eva\"", "\"All Time\",0,1500,0,\"Gil\""});

std::string Player(std::string_view name, int score) {
  return "\"" + std::string(name) + "\"," + std::to_string(score) + ",1,4,\"11-20-2026\"\r\n";
}

TEST(OutboundRollOver, ClosesTheMonthOnceAndKeepsTheWinnerForTheHallOfFame) {
  struct Case {
    const char* what;
    const char* dateFile;  // nullptr: none
    std::string players;
    int day;
    std::string scoreFileAfter;  // "": unchanged
    std::string hofFile;         // the node hall-of-fame file afterwards ("": none)
    bool dateFileRenewed;
  };
  const std::string players = Player("Ana", 120) + Player("Bea", 300) + Player("Cruz", 300);
  const std::string closed = Crlf({"\"Last Month\",0,300,0,\"Bea\"", "\"All Time\",0,1500,0,\"Gil\""});
  const std::vector<Case> cases = {
      {"a new month, day 1: the first of two 300s wins", "\"11-20-2026\"", players, 1, closed,
       Crlf({"\"Bea\",300,\"Sur BBS\",\"Madrid   \""}), true},
      {"a new month, day 2", "\"11-20-2026\"", players, 2, closed,
       Crlf({"\"Bea\",300,\"Sur BBS\",\"Madrid   \""}), true},
      {"a new month on day 3: no hall-of-fame file", "\"11-20-2026\"", players, 3, closed, "", true},
      {"the same month: nothing closes", "\"12-01-2026\"", players, 1, "", "", false},
      {"no date file: the utility never closes a month", nullptr, players, 1, "", "", false},
      {"no player above 0: the winner is nobody with 0", "\"11-20-2026\"", Player("Ana", 0), 1,
       Crlf({"\"Last Month\",0,0,0,\"\"", "\"All Time\",0,1500,0,\"Gil\""}),
       Crlf({"\"\",0,\"Sur BBS\",\"Madrid   \""}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node node("003");
    node.dir.WriteFile("qqorv.sco", kHeaders + c.players);
    if (c.dateFile != nullptr) node.dir.WriteFile("qqorv.lst", std::string(c.dateFile) + "\r\n");
    node.Run("OUTBOUND", Day(2026, 12, c.day));
    EXPECT_EQ(node.File("qqorv.sco"), c.scoreFileAfter.empty() ? kHeaders + c.players : c.scoreFileAfter);
    EXPECT_EQ(node.File("qibbshof.003"), c.hofFile);
    EXPECT_FALSE(node.Has("lasthigh.net")) << "read (or passed over on day 3) and deleted";
    EXPECT_EQ(node.File("qqorv.lst"), c.dateFileRenewed
                                          ? "\"12-0" + std::to_string(c.day) + "-2026\"\r\n"
                                          : (c.dateFile ? std::string(c.dateFile) + "\r\n" : ""));
    EXPECT_FALSE(node.Has("qqorv.jnl"));
    EXPECT_FALSE(node.Has("qorvibbs.log")) << node.File("qorvibbs.log");
    // After a close the month's players are gone: no score file goes up, only the winner on days 1-3.
    std::vector<std::string> subjects;
    for (const auto& m : node.Messages()) subjects.push_back(m.from + " " + m.subject);
    std::vector<std::string> expected;
    if (c.scoreFileAfter.empty() && c.players != Player("Ana", 0)) {
      expected.push_back("Quorvel IBBS " + node.dir.PathOf("QORV1.003"));
    }
    if (!c.hofFile.empty()) expected.push_back("Quorvel HOF Data " + node.dir.PathOf("qibbshof.003"));
    EXPECT_EQ(subjects, expected);
  }
}

TEST(OutboundRollOver, ASecondRunInTheSameMonthChangesNothing) {
  Node node("003");
  node.dir.WriteFile("qqorv.sco", kHeaders + Player("Ana", 120));
  node.dir.WriteFile("qqorv.lst", "\"11-20-2026\"\r\n");
  node.Run("OUTBOUND", Day(2026, 12, 1));
  node.dir.WriteFile("qqorv.sco", node.File("qqorv.sco") + Player("Bea", 40));
  const std::string scores = node.File("qqorv.sco");
  node.Run("OUTBOUND", Day(2026, 12, 1, 11));
  EXPECT_EQ(node.File("qqorv.sco"), scores);
  EXPECT_EQ(node.File("qibbshof.003"), Crlf({"\"Ana\",120,\"Sur BBS\",\"Madrid   \""})) << "written once";
  EXPECT_EQ(node.File("QORV2.003"), Crlf({"\"3\"", "\"5\"", "\"Bea\",40,\"Sur BBS\",\"Madrid   \""}));
}

TEST(OutboundRollOver, AGameDataLockHeldOnAndOnEndsTheRunAtItsTimeLimit) {
  Node node("003");
  node.dir.WriteFile("qqorv.sco", kHeaders + Player("Ana", 120));
  node.dir.WriteFile("qqorv.lst", "\"11-20-2026\"\r\n");
  common::DataLock held;
  ASSERT_TRUE(common::LockGameData(
      common::MakeGameFiles(node.dir.Path() + "/"), [] {}, held));
  node.Run("OUTBOUND", Day(2026, 12, 1));
  const std::string log = node.File("qorvibbs.log");
  EXPECT_NE(log.find("Path/File access error LOC:  3"), std::string::npos) << log;
  EXPECT_NE(log.find("File Accessed: " + node.dir.PathOf("qqorv.sco")), std::string::npos) << log;
  EXPECT_EQ(node.File("qqorv.sco"), kHeaders + Player("Ana", 120)) << "the month stays open for the next run";
  EXPECT_TRUE(node.Messages().empty());
}

TEST(OutboundRollOver, AFailureInsideTheRollOverIsLoggedWithItsStep) {
  Node node("003");
  node.dir.WriteFile("qqorv.sco", kHeaders + Player("Ana", 120));
  node.dir.WriteFile("qqorv.lst", "\"11-20-2026\"\r\n");
  node.dir.WriteFile("lasthigh.net/in-the-way", "");  // a directory where lasthigh.net goes
  node.Run("OUTBOUND", Day(2026, 12, 1));
  const std::string log = node.File("qorvibbs.log");
  EXPECT_NE(log.find("Path/File access error LOC:  5"), std::string::npos) << log;
  EXPECT_NE(log.find("File Accessed: " + node.dir.PathOf("lasthigh.net")), std::string::npos) << log;
  // The next run that can write it finishes the close.
  std::filesystem::remove_all(node.dir.PathOf("lasthigh.net"));
  node.Run("OUTBOUND", Day(2026, 12, 1, 11));
  EXPECT_EQ(node.File("qqorv.sco"),
            Crlf({"\"Last Month\",0,120,0,\"Ana\"", "\"All Time\",0,1500,0,\"Gil\""}));
  EXPECT_EQ(node.File("qibbshof.003"), Crlf({"\"Ana\",120,\"Sur BBS\",\"Madrid   \""}));
}

TEST(OutboundScores, TheMonthsPlayersAboveZeroGoToTheHub) {
  Node node("003");
  node.dir.WriteFile("qqorv.sco", kHeaders + Player("Ana", 120) + Player("Sin", 0) + "damaged line\r\n" +
                                      Player("Bea, la de Cádiz", 300));
  node.dir.WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
  node.Run("OUTBOUND", Day(2026, 12, 15));
  EXPECT_EQ(node.File("QORV1.003"), Crlf({"\"3\"", "\"5\"", "\"Ana\",120,\"Sur BBS\",\"Madrid   \"",
                                          "\"Bea, la de Cádiz\",300,\"Sur BBS\",\"Madrid   \""}));
  const auto messages = node.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].number, 2) << "1.msg is never used";
  EXPECT_EQ(messages[0].from, "Quorvel IBBS");
  EXPECT_EQ(messages[0].subject, node.dir.PathOf("QORV1.003"));
  EXPECT_EQ(messages[0].destNode, 2);
  EXPECT_EQ(messages[0].attributes, 0x0191);
}

TEST(OutboundScores, NoPlayerAboveZeroSendsNothing) {
  Node node("003");
  node.dir.WriteFile("qqorv.sco", kHeaders + Player("Ana", 0));
  node.Run("OUTBOUND", Day(2026, 12, 15));
  EXPECT_FALSE(node.Has("QORV1.003"));
  EXPECT_TRUE(node.Messages().empty());
}

// The run number comes round after 99 runs: a node score file of that number that the mailer never
// sent, or kept after sending it, holds last time's players and maybe a torn last line.
TEST(OutboundScores, AnOldFileOfTheRunsNumberIsReplacedNeverAddedTo) {
  struct Case {
    const char* what;
    std::string code;
    std::string scoreFile;                                  // qqorv.sco; "": none
    std::vector<std::pair<std::string, std::string>> more;  // further files
    std::string after;                                      // the node score file; "": none
    std::size_t messages;
  };
  const std::string settings = Crlf({"\"3\"", "\"5\""});
  const std::string ana = Crlf({"\"Ana\",120,\"Sur BBS\",\"Madrid   \""});
  const std::string nia = Crlf({"\"Nia\",70,\"Norte\",\"Leon   \""});
  const std::string hubList = "\"003\",\"1:100/3\",\"Norte\",\"ANORM\"\r\n";
  const std::vector<Case> cases = {
      {"the node's own players", "003", kHeaders + Player("Ana", 120), {}, settings + ana, 1},
      {"no score file: nothing of the old file goes to the hub", "003", "", {}, "", 0},
      {"a hub's downlink",
       "002",
       "",
       {{"ibbshub.cfg", hubList}, {"in/QORV5.003", settings + nia}},
       settings + nia,
       1},
      {"a hub's silent downlink",
       "002",
       "",
       {{"ibbshub.cfg", hubList}, {"ibbs/qorv.003", settings + nia}},
       settings + nia,
       1},
      {"the coordinator", "001", kHeaders + Player("Ana", 120), {}, settings + ana, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node node(c.code, "1:100/" + c.code.substr(2), c.code == "001" ? "1:1/0" : "1:100/1");
    node.dir.WriteFile("QORV1." + c.code,
                       settings + Crlf({"\"Old\",40,\"Sur BBS\",\"Madrid   \""}) + "\"Torn\",1");
    if (!c.scoreFile.empty()) node.dir.WriteFile("qqorv.sco", c.scoreFile);
    for (const auto& [name, bytes] : c.more) node.dir.WriteFile(name, bytes);
    node.Run("OUTBOUND", Day(2026, 12, 15));
    EXPECT_EQ(node.Has("QORV1." + c.code), !c.after.empty());
    EXPECT_EQ(node.File("QORV1." + c.code), c.after);
    EXPECT_EQ(node.Messages().size(), c.messages);
    if (c.code == "001") {
      EXPECT_EQ(node.File("ibbs/qorvibbs.dat"), ana);
    }
  }
}

// A hub (002) with one downlink (003) and what the mailer delivered from it.
struct HubCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> received;  // inbound name, contents
  std::string kept;                                           // the kept copy before the run
  std::string hubScoreFileAfter;                              // "": none
  std::string keptAfter;
  std::vector<std::string> inboundAfter;
  std::string log;  // what the log gains after its date and time
};

TEST(OutboundHub, TheNewestDownlinkFileIsMergedAndKept) {
  const std::string settings = Crlf({"\"3\"", "\"5\""});
  const std::string rec12 = Crlf({"\"Old\",10,\"Norte\",\"Leon   \""});
  const std::string rec13 = Crlf({"\"Nia\",70,\"Norte\",\"Leon   \"", "\"Cero\",0,\"Norte\",\"Leon   \""});
  const std::string merged13 = Crlf({"\"Nia\",70,\"Norte\",\"Leon   \""});
  const std::vector<HubCase> cases = {
      {"12 and 13: 13 is merged, 12 deleted",
       {{"QORV12.003", settings + rec12}, {"QORV13.003", settings + rec13}},
       "",
       settings + merged13,
       settings + rec13,
       {},
       ""},
      {"98 and 3: 98 is chosen even when 3 is newer",
       {{"QORV3.003", settings + rec13}, {"QORV98.003", settings + rec12}},
       "",
       settings + rec12,
       settings + rec12,
       {},
       ""},
      {"an empty 13 is deleted and 12 taken",
       {{"QORV13.003", ""}, {"qorv12.003", settings + rec12}},
       "",
       settings + rec12,
       settings + rec12,
       {},
       ""},
      {"other game settings: logged, left where it is",
       {{"QORV13.003", Crlf({"\"4\"", "\"5\""}) + rec13}},
       settings + rec12,
       "",
       settings + rec12,
       {"QORV13.003"},
       "  Downlink System 003. Invalid plays per day!\r\n"},
      {"a silent downlink is still there through its kept copy",
       {},
       settings + rec12,
       settings + rec12,
       settings + rec12,
       {},
       ""},
  };
  for (const HubCase& c : cases) {
    SCOPED_TRACE(c.what);
    Node hub("002", "1:100/2", "1:100/1", "Centro BBS");
    hub.Downlinks({"\"003\",\"1:100/3\",\"Norte\",\"ANORM\""});
    for (const auto& [name, bytes] : c.received) hub.dir.WriteFile("in/" + name, bytes);
    if (!c.kept.empty()) hub.dir.WriteFile("ibbs/qorv.003", c.kept);
    hub.Run("OUTBOUND", Day(2026, 12, 15, 9, 30, 5));
    EXPECT_EQ(hub.File("QORV1.002"), c.hubScoreFileAfter);
    EXPECT_EQ(hub.File("ibbs/qorv.003"), c.keptAfter);
    for (const auto& [name, bytes] : c.received) {
      const bool stays =
          std::find(c.inboundAfter.begin(), c.inboundAfter.end(), name) != c.inboundAfter.end();
      EXPECT_EQ(hub.Has("in/" + name), stays) << name;
    }
    EXPECT_EQ(hub.File("qorvibbs.log"), c.log.empty() ? "" : "12-15-2026 09:30:05" + c.log);
    EXPECT_EQ(hub.Messages().size(), c.hubScoreFileAfter.empty() ? 0u : 1u);
  }
}

TEST(OutboundHub, HallOfFameFilesByDayOfMonthAndKeptCopiesGoAtTheRollOver) {
  struct Case {
    int day;
    std::string hofAfter;
    bool hofMessage;
  };
  const std::string own = Crlf({"\"Hugo\",500,\"Centro BBS\",\"Madrid   \""});
  const std::string down = Crlf({"\"Nia\",700,\"Norte\",\"Leon   \""});
  for (const Case& c :
       std::vector<Case>{{1, own + down, true}, {2, own + down, true}, {3, down, true}, {4, "", false}}) {
    SCOPED_TRACE("day " + std::to_string(c.day));
    Node hub("002", "1:100/2", "1:100/1", "Centro BBS");
    hub.Downlinks({"\"003\",\"1:100/3\",\"Norte\",\"ANORM\""});
    hub.dir.WriteFile("qqorv.sco", kHeaders + Player("Hugo", 500));
    hub.dir.WriteFile("qqorv.lst", "\"11-28-2026\"\r\n");
    hub.dir.WriteFile("ibbs/qorv.003", Crlf({"\"3\"", "\"5\"", "\"Old\",10,\"Norte\",\"Leon   \""}));
    hub.dir.WriteFile("in/qibbshof.003", down);
    hub.Run("OUTBOUND", Day(2026, 12, c.day));
    EXPECT_EQ(hub.File("qibbshof.002"), c.hofAfter);
    EXPECT_FALSE(hub.Has("in/qibbshof.003"));
    EXPECT_FALSE(hub.Has("ibbs/qorv.003")) << "last month's copy is gone with the month";
    EXPECT_FALSE(hub.Has("QORV1.002"));
    const auto messages = hub.Messages();
    ASSERT_EQ(messages.size(), c.hofMessage ? 1u : 0u);
    if (c.hofMessage) {
      EXPECT_EQ(messages[0].from, "Quorvel HOF Data");
    }
  }
}

TEST(OutboundFailures, AMissingNetDirectoryIsLoggedWithItsStep) {
  Node node("003");
  node.dir.WriteFile("qqorv.sco", kHeaders + Player("Ana", 120));
  std::filesystem::remove_all(node.dir.PathOf("net"));
  node.Run("OUTBOUND", Day(2026, 12, 15, 10, 0, 0));
  const std::string log = node.File("qorvibbs.log");
  EXPECT_NE(log.find("Path not found LOC:  9"), std::string::npos) << log;
  EXPECT_TRUE(node.Has("QORV1.003")) << "what was written stays";
}

}  // namespace
