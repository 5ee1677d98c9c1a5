// INBOUND, the coordinator and hub forwarding on real game directories: both bulletins byte for
// byte against hand-made files, the choice among received lists, hostile received files, the
// coordinator's ranking and hall of fame, and what a hub passes on to its downlinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "league/coordinator.h"
#include "league/inbound.h"
#include "league_node_fixture.h"

namespace {

using leaguetest::Crlf;
using leaguetest::Day;
using leaguetest::Node;

const std::string kScoreHead =
    "\x1b[?7h\x1b[255D\x1b[40m\x1b[33m                          INTER-BBS CURRENT SCORES\r\n"
    " \r\n";
const std::string kRule =
    "\x1b[31m-----------------------------------------------------------------------------\r\n";
const std::string kHofHead =
    "\x1b[?7h\x1b[255D\x1b[40m\x1b[33m                              INTER-BBS SCORES\r\n"
    " \r\n"
    "\x1b[33m                           Quorvel HALL of FAME\r\n" +
    kRule;

// A list as a hub sends it: this node's player, a player of a BBS with a 30-character name, a
// player with 0 (never shown) and the same name from another BBS.
const std::string kReceivedList = Crlf({
    "\"Ana\",1234,\"Sur BBS\",\"Madrid   \"",
    "\"Bea\",700,\"La Gran Biblioteca del Norte!!\",\"Villafranca del Bierzo   \"",
    "\"Cero\",0,\"Sur BBS\",\"Madrid   \"",
    "\"Ana\",-5,\"Otra BBS\",\"Lugo   \"",
});
const std::string kScoreBulletin =
    kScoreHead + "\x1b[31m                   As Processed 12-15-2026 at 1:05:09 PM\r\n" + kRule +
    "\x1b[32m1   \x1b[36mAna             \x1b[33m     1234 \x1b[35mSur BBS                 \x1b[31mMadrid    "
    "             \r\n"
    "\x1b[32m2   \x1b[31mBea             \x1b[33m      700 \x1b[35mLa Gran Biblioteca del "
    "N\x1b[31mVillafranca del Bierzo \r\n"
    "\x1b[32m3   \x1b[31mAna             \x1b[33m       -5 \x1b[35mOtra BBS                \x1b[31mLugo      "
    "             \r\n";

const std::string kReceivedHistory = Crlf({
    "\"11/2026\",\"Bea\",700,\"La Gran Biblioteca del Norte!!\",\"Leon   \"",
    "\"10/2026\",\" \",0,\" \",\" \"",
    "\"9/2026\",\"Ana\",1234,\"Sur BBS\",\"Madrid   \"",
});
const std::string kHofBulletin = kHofHead +
                                 "\x1b[32m11/2026 \x1b[31mBea             \x1b[33m      700 \x1b[35mLa Gran "
                                 "Biblioteca del\x1b[31mLeon                \r\n"
                                 "\x1b[32m9/2026  \x1b[36mAna             \x1b[33m     1234 \x1b[35mSur BBS  "
                                 "             \x1b[31mMadrid              \r\n";

TEST(InboundBulletins, BothBulletinsByteForByte) {
  Node node("003");
  node.dir.WriteFile("in/QQ7003.DAT", "\"Old\",5,\"Sur BBS\",\"Madrid   \"\r\n");
  node.dir.WriteFile("in/qq52003.dat", kReceivedList);
  node.dir.WriteFile("in/QHOF003.DAT", kReceivedHistory);
  node.Run("INBOUND", Day(2026, 12, 15, 13, 5, 9));
  EXPECT_EQ(node.File("qorvibbs.ANS"), kScoreBulletin);
  EXPECT_EQ(node.File("IBBSHOF.ANS"), kHofBulletin);
  EXPECT_FALSE(node.Has("in/QQ7003.DAT")) << "an older list is deleted";
  EXPECT_FALSE(node.Has("in/qq52003.dat")) << "the shown list is consumed";
  EXPECT_FALSE(node.Has("in/QHOF003.DAT"));
  EXPECT_NE(node.screen.find("Quorvel Inbound Processing Complete..........."), std::string::npos);
  EXPECT_FALSE(node.Has("qorvibbs.log"));
}

TEST(InboundBulletins, TheTimeOfDayInTwelveHours) {
  const std::vector<std::pair<const char*, const char*>> cases = {{"13:05:09", "1:05:09 PM"},
                                                                  {"12:00:00", "12:00:00 PM"},
                                                                  {"00:30:00", "0:30:00 AM"},
                                                                  {"11:59:59", "11:59:59 AM"},
                                                                  {"23:00:01", "11:00:01 PM"}};
  for (const auto& [time, text] : cases) EXPECT_EQ(league::BulletinTimeText(time), text) << time;
}

TEST(InboundBulletins, OldBulletinsStayWhenNothingNewArrived) {
  struct Case {
    const char* what;
    std::string list;  // in/QQ3003.DAT; "-": none
  };
  for (const Case& c : std::vector<Case>{{"nothing received", "-"}, {"an empty list", ""}}) {
    SCOPED_TRACE(c.what);
    Node node("003");
    node.dir.WriteFile("qorvibbs.ANS", "old scores");
    node.dir.WriteFile("IBBSHOF.ANS", "old hall");
    if (c.list != "-") node.dir.WriteFile("in/QQ3003.DAT", c.list);
    node.Run("INBOUND", Day(2026, 12, 15));
    EXPECT_EQ(node.File("qorvibbs.ANS"), "old scores");
    EXPECT_EQ(node.File("IBBSHOF.ANS"), "old hall");
    EXPECT_FALSE(node.Has("in/QQ3003.DAT"));
  }
}

// Files from other nodes are outside input.
TEST(InboundBulletins, HostileReceivedFilesNeverReachTheBulletinsAsTheyCame) {
  Node node("003");
  const std::string list = "\"Mal\x1b]0;owned\x07\x1b[2J\",900,\"Sur\x1b[5mBBS\",\"Madrid\x1b[c\"\r\n" +
                           std::string("\"") + std::string(10000, 'X') + "\",800,\"Larga\",\"Lugo\"\r\n" +
                           "\"Corto\",700\r\n" + "\"Enorme\",99999999999,\"Sur BBS\",\"Madrid\"\r\n" +
                           "\"Ancho\",1000000000,\"Sur BBS\",\"Madrid\"\r\n" +
                           "\"Bien\",600,\"Sur BBS\",\"Madrid\"\r\n" + "\x1b[0m\r\n" +
                           std::string("\0\0\xff", 3);
  node.dir.WriteFile("in/QQ9003.DAT", list);
  node.dir.WriteFile(
      "in/QHOF003.DAT",
      "\"12/2026 and more\",\"Largo\",5,\"X\",\"Y\"\r\n\"\x1b[1m\",\"Esc\",7,\"B\x1b\",\"L\"\r\n");
  node.Run("INBOUND", Day(2026, 12, 15, 10, 0, 0));

  const std::string scores = node.File("qorvibbs.ANS");
  const std::string expected =
      kScoreHead + "\x1b[31m                   As Processed 12-15-2026 at 10:00:00 AM\r\n" + kRule +
      "\x1b[32m1   \x1b[31mMal ]0;owned  [2\x1b[33m      900 \x1b[35mSur [5mBBS              \x1b[31mMadrid "
      "[c              \r\n"
      "\x1b[32m2   \x1b[36mBien            \x1b[33m      600 \x1b[35mSur BBS                 \x1b[31mMadrid  "
      "               \r\n";
  EXPECT_EQ(scores, expected);
  const std::string hall = node.File("IBBSHOF.ANS");
  EXPECT_EQ(hall,
            kHofHead +
                "\x1b[32m [1m    \x1b[31mEsc             \x1b[33m        7 \x1b[35mB                     "
                "\x1b[31mL                   \r\n");
  const std::string log = node.File("qorvibbs.log");
  for (const char* why :
       {"line 2: longer than 1024 bytes", "line 3: fields missing",
        "line 4: a score that is no 32-bit number", "line 8: fields missing",
        "its score does not fit its column", "its period or score does not fit its column"}) {
    EXPECT_NE(log.find(why), std::string::npos) << why << "\n" << log;
  }
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find("LOC"), std::string::npos) << "no failure: the run went on";
}

TEST(InboundBulletins, AFileOfDamageCostsTheLogAFewLines) {
  Node node("003");
  std::string list = "\"Bien\",600,\"Sur BBS\",\"Madrid\"\r\n";
  for (int i = 0; i < 30000; ++i) list += "\"Roto\",xx,\"Sur\"\r\n";
  for (int i = 0; i < 40; ++i) list += "\"Ancho\",1000000000,\"Sur BBS\",\"Madrid\"\r\n";
  node.dir.WriteFile("in/QQ9003.DAT", list);
  node.Run("INBOUND", Day(2026, 12, 15, 10, 0, 0));
  EXPECT_NE(node.File("qorvibbs.ANS").find("Bien"), std::string::npos);
  const std::string log = node.File("qorvibbs.log");
  const std::string file = node.dir.PathOf("in/QQ9003.DAT");
  const std::string at = "12-15-2026 10:00:00  ";
  std::string expected;
  for (int line = 2; line <= 6; ++line) {
    expected += at + "Record left out of " + file + ", line " + std::to_string(line) + ": fields missing\r\n";
  }
  expected += at + "30000 records left out of " + file + " in all, the first 5 named above\r\n";
  for (int record = 2; record <= 6; ++record) {
    expected += at + "Record " + std::to_string(record) + " of " + file +
                " left out of the bulletin: its score does not fit its column\r\n";
  }
  expected += at + "40 records left out of " + file + " in all, the first 5 named above\r\n";
  EXPECT_EQ(log, expected);
}

// ---- The coordinator -------------------------------------------------------------------------

TEST(CoordinatorRanking, HighestFirstAndEqualScoresInFileOrder) {
  std::vector<league::ScoreRecord> r = {{"a", 50, "", ""}, {"b", 70, "", ""}, {"c", 50, "", ""},
                                        {"d", 0, "", ""},  {"e", 70, "", ""}, {"f", -3, "", ""}};
  league::RankScores(r);
  std::string order;
  for (const auto& x : r) order += x.name;
  EXPECT_EQ(order,
            "bea"
            "cdf");
  EXPECT_EQ(league::PreviousPeriod("02", "1997"), "1/1997");
  EXPECT_EQ(league::PreviousPeriod("01", "1997"), "12/1996");
  EXPECT_EQ(league::PreviousPeriod("12", "2026"), "11/2026");
}

TEST(CoordinatorRanking, TheOrderOfAStableSortOverEveryScore) {
  std::vector<int32_t> scores = {INT32_MAX, INT32_MIN, 0, -1, 1, INT32_MAX, 256, 65536, 255, 0};
  uint32_t x = 7;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    scores.push_back(static_cast<int32_t>(i % 3 == 0 ? x : (x >> 20) % 50));  // many equal scores
  }
  std::vector<uint32_t> expected(scores.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint32_t>(i);
  std::stable_sort(expected.begin(), expected.end(),
                   [&](uint32_t a, uint32_t b) { return scores[a] > scores[b]; });
  EXPECT_EQ(league::RankOrder(scores), expected);
  EXPECT_TRUE(league::RankOrder({}).empty());
  EXPECT_EQ(league::RankOrder({5, 5, 5}), (std::vector<uint32_t>{0, 1, 2}));
}

// The coordinator 001 with its downlinks 002 (hold) and 005 (crash).
#define COORDINATOR(c)                             \
  Node c("001", "1:100/1", "1:1/0", "Centro BBS"); \
  c.Downlinks({"\"002\",\"1:100/2\",\"Norte\",\"AHOLD\"", "\"005\",\"1:100/5\",\"Este\",\"ACRASH\""})

TEST(CoordinatorRanking, TheLeagueListGoesToEveryDownlink) {
  Node c("001", "1:100/1", "1:1/0", "Centro BBS");
  c.Downlinks({"\"002\",\"1:100/2\",\"Norte\",\"AHOLD\"", "\"005\",\"1:100/5\",\"Este\",\"ACRASH\""});
  c.dir.WriteFile("qqorv.sco", Crlf({"\"Last Month\",0,0,0,\"\"", "\"All Time\",0,0,0,\"\"",
                                     "\"Uno\",50,1,1,\"12-01-2026\"", "\"Dos\",70,1,1,\"12-01-2026\"",
                                     "\"Tres\",50,1,1,\"12-01-2026\""}));
  c.dir.WriteFile("in/QORV4.002", Crlf({"\"3\"", "\"5\"", "\"Nia\",60,\"Norte\",\"Leon   \""}));
  c.Run("OUTBOUND", Day(2026, 12, 15));
  const std::string ranked =
      Crlf({"\"Dos\",70,\"Centro BBS\",\"Madrid   \"", "\"Nia\",60,\"Norte\",\"Leon   \"",
            "\"Uno\",50,\"Centro BBS\",\"Madrid   \"", "\"Tres\",50,\"Centro BBS\",\"Madrid   \""});
  EXPECT_EQ(c.File("ibbs/qorvibbs.dat"), ranked);
  EXPECT_EQ(c.File("ibbs/QQ1002.DAT"), ranked);
  EXPECT_EQ(c.File("ibbs/QQ1005.DAT"), ranked);
  const auto m = c.Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].subject, c.dir.PathOf("ibbs/QQ1002.DAT"));
  EXPECT_EQ(m[0].attributes, 0x0391);
  EXPECT_EQ(m[1].subject, c.dir.PathOf("ibbs/QQ1005.DAT"));
  EXPECT_EQ(m[1].attributes, 0x0193);
  EXPECT_EQ(m[1].destNode, 5);
  EXPECT_NE(c.screen.find("Quorvel Outbound Complete"), std::string::npos);

  // Its own INBOUND shows the list, then the list goes; the next start-up removes its score file.
  c.Run("INBOUND", Day(2026, 12, 15, 10, 5));
  EXPECT_NE(c.File("qorvibbs.ANS").find("\x1b[36mDos"), std::string::npos);
  EXPECT_FALSE(c.Has("ibbs/qorvibbs.dat"));
  EXPECT_NE(c.screen.find("Performing Regional Hub Functions"), std::string::npos);
  EXPECT_EQ(c.screen.find("Quorvel Inbound Processing Complete"), std::string::npos);
  EXPECT_FALSE(c.Has("QORV1.001"));
}

TEST(CoordinatorRanking, ASettingsOnlyScoreFileGivesEmptyListsThatAreStillMailed) {
  COORDINATOR(c);
  c.dir.WriteFile("ibbs/qorv.002", Crlf({"\"3\"", "\"5\""}));
  c.Run("OUTBOUND", Day(2026, 12, 15));
  EXPECT_TRUE(c.Has("ibbs/qorvibbs.dat"));
  EXPECT_EQ(c.File("ibbs/qorvibbs.dat"), "");
  EXPECT_EQ(c.File("ibbs/QQ1002.DAT"), "");
  EXPECT_EQ(c.Messages().size(), 2u);
}

TEST(CoordinatorHallOfFame, DayFourAddsLastMonthsWinnerOnce) {
  struct Case {
    const char* what;
    platform::LocalDateTime when;
    std::string nodeHof;
    std::string oldHistory;  // "": none
    std::string newEntry;    // "": nothing added
  };
  const std::string old = Crlf({"\"11/2026\",\"Bea\",700,\"Norte\",\"Leon   \""});
  const std::vector<Case> cases = {
      {"day 4: the first of the two best", Day(2027, 1, 4),
       Crlf({"\"A\",300,\"Sur\",\"S\"", "\"B\",500,\"Norte\",\"N\"", "\"C\",500,\"Este\",\"E\""}), old,
       "\"12/2026\",\"B\",500,\"Norte\",\"N\"\r\n"},
      {"day 4, no history yet", Day(2026, 3, 4), Crlf({"\"A\",300,\"Sur\",\"S\""}), "",
       "\"2/2026\",\"A\",300,\"Sur\",\"S\"\r\n"},
      {"all scores 0: an entry of blanks and 0", Day(2026, 3, 4), Crlf({"\"A\",0,\"Sur\",\"S\""}), old,
       "\"2/2026\",\" \",0,\" \",\" \"\r\n"},
      {"day 5: nothing", Day(2026, 3, 5), Crlf({"\"A\",300,\"Sur\",\"S\""}), old, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COORDINATOR(n);
    n.dir.WriteFile("qibbshof.001", c.nodeHof);
    if (!c.oldHistory.empty()) n.dir.WriteFile("ibbs/qibbshof.dat", c.oldHistory);
    n.Run("OUTBOUND", c.when);
    const std::string history = c.newEntry + c.oldHistory;
    EXPECT_EQ(n.File("ibbs/qibbshof.dat"), history);
    EXPECT_FALSE(n.Has("ibbs/HOFWORK.TMP"));
    EXPECT_EQ(n.Has("qibbshof.001"), c.newEntry.empty());
    if (c.newEntry.empty()) {
      EXPECT_TRUE(n.Messages().empty());
      continue;
    }
    EXPECT_EQ(n.File("ibbs/QHOF002.DAT"), history);
    EXPECT_EQ(n.File("ibbs/QHOF005.DAT"), history);
    const auto m = n.Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].from, "Quorvel HOF");
    // The second run on day 4 finds no node hall-of-fame file.
    n.Run("OUTBOUND", c.when);
    EXPECT_EQ(n.File("ibbs/qibbshof.dat"), history);
  }
}

TEST(CoordinatorHallOfFame, WithoutAHubListDayFourIsLogged) {
  Node n("001", "1:100/1", "1:1/0", "Centro BBS");
  n.dir.WriteFile("qibbshof.001", Crlf({"\"A\",300,\"Sur\",\"S\""}));
  n.Run("OUTBOUND", Day(2026, 3, 4, 8, 0, 0));
  EXPECT_NE(n.File("qorvibbs.log").find("08:00:00 File not found LOC:  41"), std::string::npos)
      << n.File("qorvibbs.log");
}

// ---- Hub forwarding --------------------------------------------------------------------------

// The regional hub 002 with three downlinks.
void WithDownlinks(Node& h) {
  h.Downlinks({"\"003\",\"1:100/3\",\"Sur BBS\",\"ANORM\"", "\"004\",\"1:100/4\",\"Oeste\",\"AHOLD\"",
               "\"006\",\"1:100/6\",\"Isla\",\"ANORM\""});
}

std::vector<std::string> Sent(const Node& n) {
  std::vector<std::string> out;
  for (const auto& m : n.Messages()) out.push_back(m.from + " " + std::to_string(m.destNode));
  return out;
}

TEST(HubForwarding, EachDownlinkGetsTheListAndTheHistory) {
  Node h("002", "1:100/2", "1:100/1", "Norte");
  WithDownlinks(h);
  h.dir.WriteFile("in/QQ40002.DAT", kReceivedList);
  h.dir.WriteFile("in/QHOF002.DAT", kReceivedHistory);
  h.Run("INBOUND", Day(2026, 12, 15, 13, 5, 9));
  EXPECT_EQ(Sent(h),
            (std::vector<std::string>{"Quorvel IBBS 3", "Quorvel HOF File 3", "Quorvel IBBS 4",
                                      "Quorvel HOF File 4", "Quorvel IBBS 6", "Quorvel HOF File 6"}));
  for (const char* code : {"003", "004", "006"}) {
    EXPECT_EQ(h.File("ibbs/QQ1" + std::string(code) + ".DAT"), kReceivedList);
    EXPECT_EQ(h.File("ibbs/QHOF" + std::string(code) + ".DAT"), kReceivedHistory);
  }
  EXPECT_FALSE(h.Has("ibbs/qorvibbs.dat"));
  EXPECT_FALSE(h.Has("ibbs/qibbshof.dat"));
  EXPECT_FALSE(h.Has("in/QQ40002.DAT"));
  EXPECT_FALSE(h.Has("in/QHOF002.DAT"));
  EXPECT_NE(h.File("qorvibbs.ANS").find("\x1b[31mBea"), std::string::npos);
  EXPECT_NE(h.File("IBBSHOF.ANS").find("11/2026"), std::string::npos);
  EXPECT_NE(h.screen.find("Quorvel Inbound Processing Complete"), std::string::npos);
}

TEST(HubForwarding, OnlyWhatArrivedIsSentAndALeftHistoryCopyIsReplacedNotDoubled) {
  Node h("002", "1:100/2", "1:100/1", "Norte");
  WithDownlinks(h);
  h.dir.WriteFile("in/QHOF002.DAT", kReceivedHistory);
  h.Run("INBOUND", Day(2026, 12, 15));
  EXPECT_EQ(Sent(h),
            (std::vector<std::string>{"Quorvel HOF File 3", "Quorvel HOF File 4", "Quorvel HOF File 6"}));

  // The mailer removed two copies but left 004's; nothing new arrives.
  std::filesystem::remove(h.dir.PathOf("ibbs/QHOF003.DAT"));
  std::filesystem::remove(h.dir.PathOf("ibbs/QHOF006.DAT"));
  for (const auto& m : h.Messages())
    std::filesystem::remove(h.dir.PathOf("net/" + std::to_string(m.number) + ".msg"));
  h.Run("INBOUND", Day(2026, 12, 16));
  EXPECT_EQ(Sent(h), (std::vector<std::string>{"Quorvel HOF File 4"}));

  // Next month's history arrives while 004's old copy is still there: the copy is the new history.
  for (const auto& m : h.Messages())
    std::filesystem::remove(h.dir.PathOf("net/" + std::to_string(m.number) + ".msg"));
  const std::string newer = "\"12/2026\",\"Nia\",800,\"Norte\",\"Leon   \"\r\n" + kReceivedHistory;
  h.dir.WriteFile("in/QHOF002.DAT", newer);
  h.Run("INBOUND", Day(2027, 1, 4));
  EXPECT_EQ(h.File("ibbs/QHOF004.DAT"), newer);
  EXPECT_EQ(Sent(h).size(), 3u);
}

// The NET directory holds messages the mailer never sent: when the forwarding's six messages do
// not fit the numbers left, none is stored (no downlink gets the list while others miss it) and
// the run says why. What came stays, and once the mailer has sent them, the next run mails all six
// from it.
TEST(HubForwarding, MoreMessagesThanFreeNumbersStoreNoneAndSayWhy) {
  Node h("002", "1:100/2", "1:100/1", "Norte");
  WithDownlinks(h);
  for (int n = 2; n <= 9994; ++n) std::ofstream(h.dir.PathOf("net/" + std::to_string(n) + ".msg"));
  h.dir.WriteFile("in/QQ40002.DAT", kReceivedList);
  h.dir.WriteFile("in/QHOF002.DAT", kReceivedHistory);
  h.Run("INBOUND", Day(2026, 12, 15));
  EXPECT_TRUE(Sent(h).empty());
  for (int n = 9995; n <= 9999; ++n) EXPECT_FALSE(h.Has("net/" + std::to_string(n) + ".msg")) << n;
  const std::string log = h.File("qorvibbs.log");
  EXPECT_NE(log.find("Too many files LOC:  62"), std::string::npos) << log;
  EXPECT_EQ(h.File("in/QQ40002.DAT"), kReceivedList);
  EXPECT_EQ(h.File("in/QHOF002.DAT"), kReceivedHistory);

  for (int n = 2; n <= 9994; ++n) std::filesystem::remove(h.dir.PathOf("net/" + std::to_string(n) + ".msg"));
  h.Run("INBOUND", Day(2026, 12, 16));
  EXPECT_EQ(Sent(h).size(), 6u);
  EXPECT_FALSE(h.Has("in/QQ40002.DAT"));
  EXPECT_FALSE(h.Has("in/QHOF002.DAT"));
}

}  // namespace
