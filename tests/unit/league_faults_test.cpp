// League runs that meet a fault: a run killed between any two of its writes and run again, the
// temporary files of runs killed while writing, received names that are no regular files, and a
// read that fails, logged under the step that reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "doorkit/platform/files.h"
#include "league/run_failure.h"
#include "league_node_fixture.h"

namespace {

using leaguetest::Crlf;
using leaguetest::Day;
using leaguetest::Node;

// What a run leaves that matters: the named files, the league and inbound directories' entries
// (the per-downlink lists, named by each run's number, aside), and what was mailed to whom, each
// message once, with what its file now holds.
struct Outcome {
  std::map<std::string, std::string> files;
  std::vector<std::string> league, inbound;
  std::set<std::string> mail;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  for (const auto& [name, bytes] : o.files) os << name << ": " << bytes << "\n";
  os << "ibbs:";
  for (const auto& n : o.league) os << " " << n;
  os << "\nin:";
  for (const auto& n : o.inbound) os << " " << n;
  for (const auto& m : o.mail) os << "\nmail " << m;
  return os;
}

Outcome OutcomeOf(const Node& node, const std::vector<std::string>& files) {
  Outcome o;
  for (const std::string& f : files) o.files[f] = node.Has(f) ? node.File(f) : "(none)";
  for (const std::string& n : node.Names("ibbs")) {
    if (!n.starts_with("QQ")) o.league.push_back(n);
  }
  o.inbound = node.Names("in");
  for (const auto& m : node.Messages()) {
    std::string attached = "(gone)";
    if (std::filesystem::exists(m.subject))
      attached = node.dir.ReadFile(m.subject.substr(node.dir.Path().size() + 1));
    o.mail.insert(m.from + " to " + std::to_string(m.destNode) + ": " + attached);
  }
  return o;
}

// Kills a run of command at each of the points a clean run passes, runs it again, and expects
// what the clean run left.
void ExpectEveryStopRecovers(const std::function<std::unique_ptr<Node>()>& layOut, std::string_view command,
                             const platform::LocalDateTime& when, const std::vector<std::string>& files) {
  std::unique_ptr<Node> clean = layOut();
  const std::vector<std::string> points = clean->Points(command, when);
  const Outcome want = OutcomeOf(*clean, files);
  ASSERT_GT(points.size(), 3u);
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE("killed right after \"" + points[i] + "\"");
    std::unique_ptr<Node> node = layOut();
    ASSERT_TRUE(node->RunKilledAt(command, when, i));
    node->Run(command, when);
    EXPECT_EQ(OutcomeOf(*node, files), want);
    EXPECT_FALSE(node->Has("qorvibbs.log")) << node->File("qorvibbs.log");
  }
}

TEST(KilledRuns, TheCoordinatorsDayFourEntersTheMonthOnce) {
  const std::string old = Crlf({"\"11/2026\",\"Bea\",700,\"Norte\",\"Leon   \""});
  auto layOut = [&] {
    auto c = std::make_unique<Node>("001", "1:100/1", "1:1/0", "Centro BBS");
    c->Downlinks({"\"002\",\"1:100/2\",\"Norte\",\"AHOLD\"", "\"005\",\"1:100/5\",\"Este\",\"ACRASH\""});
    c->dir.WriteFile("qibbshof.001", Crlf({"\"A\",300,\"Sur\",\"S\"", "\"B\",500,\"Norte\",\"N\""}));
    c->dir.WriteFile("ibbs/qibbshof.dat", old);
    return c;
  };
  const std::string history = "\"12/2026\",\"B\",500,\"Norte\",\"N\"\r\n" + old;
  {
    std::unique_ptr<Node> c = layOut();
    c->Run("OUTBOUND", Day(2027, 1, 4));
    ASSERT_EQ(c->File("ibbs/qibbshof.dat"), history);
    ASSERT_EQ(c->File("ibbs/QHOF005.DAT"), history);
  }
  ExpectEveryStopRecovers(layOut, "OUTBOUND", Day(2027, 1, 4),
                          {"ibbs/qibbshof.dat", "ibbs/QHOF002.DAT", "ibbs/QHOF005.DAT", "qibbshof.001"});
}

const std::string kList =
    Crlf({"\"Ana\",1234,\"Sur BBS\",\"Madrid   \"", "\"Bea\",700,\"Norte\",\"Leon   \""});
const std::string kHistory = Crlf({"\"11/2026\",\"Bea\",700,\"Norte\",\"Leon   \""});

std::unique_ptr<Node> HubWithMail() {
  auto h = std::make_unique<Node>("002", "1:100/2", "1:100/1", "Norte");
  h->Downlinks({"\"003\",\"1:100/3\",\"Sur BBS\",\"ANORM\"", "\"004\",\"1:100/4\",\"Oeste\",\"AHOLD\""});
  h->dir.WriteFile("in/QQ7002.DAT", Crlf({"\"Old\",5,\"Sur BBS\",\"Madrid   \""}));
  h->dir.WriteFile("in/QQ40002.DAT", kList);
  h->dir.WriteFile("in/QHOF002.DAT", kHistory);
  return h;
}

TEST(KilledRuns, AHubsInboundPassesOnWhatCameWhereverItWasStopped) {
  {
    std::unique_ptr<Node> h = HubWithMail();
    h->Run("INBOUND", Day(2026, 12, 15));
    const Outcome o = OutcomeOf(*h, {});
    EXPECT_EQ(o.mail, (std::set<std::string>{"Quorvel HOF File to 3: " + kHistory,
                                             "Quorvel HOF File to 4: " + kHistory,
                                             "Quorvel IBBS to 3: " + kList, "Quorvel IBBS to 4: " + kList}));
    EXPECT_TRUE(o.inbound.empty());
    EXPECT_EQ(o.league, (std::vector<std::string>{"QHOF003.DAT", "QHOF004.DAT"}));
  }
  {
    // The downlinks' files go to the disk together before the first message; what came goes
    // after the last.
    std::unique_ptr<Node> h = HubWithMail();
    const std::vector<std::string> points = h->Points("INBOUND", Day(2026, 12, 15));
    const auto at = [&](std::string_view point) { return std::find(points.begin(), points.end(), point); };
    const auto firstMail = std::find_if(points.begin(), points.end(),
                                        [](const std::string& p) { return p.starts_with("mailed"); });
    const auto lastMail = std::prev(std::find_if(points.rbegin(), points.rend(), [](const std::string& p) {
                                      return p.starts_with("mailed");
                                    }).base());
    ASSERT_NE(firstMail, points.end());
    EXPECT_LT(at("written QHOF004.DAT"), at("synced ibbs"));
    EXPECT_LT(at("synced ibbs"), at("replaced QHOF003.DAT"));
    EXPECT_LT(at("replaced QHOF004.DAT"), firstMail);
    EXPECT_LT(lastMail, at("deleted QQ40002.DAT"));
    EXPECT_LT(lastMail, at("deleted QHOF002.DAT"));
    EXPECT_NE(at("deleted QHOF002.DAT"), points.end());
  }
  ExpectEveryStopRecovers(HubWithMail, "INBOUND", Day(2026, 12, 15), {"qorvibbs.ANS", "IBBSHOF.ANS"});
}

// Three downlinks of a hub: two sent their score files (one an older one too), the third is
// silent and its kept copy stands for it.
std::unique_ptr<Node> HubWithScores() {
  auto h = std::make_unique<Node>("002", "1:100/2", "1:100/1", "Norte");
  h->Downlinks({"\"003\",\"1:100/3\",\"Sur BBS\",\"ANORM\"", "\"004\",\"1:100/4\",\"Oeste\",\"AHOLD\"",
                "\"005\",\"1:100/5\",\"Este\",\"ANORM\""});
  const std::string settings = Crlf({"\"3\"", "\"5\""});
  h->dir.WriteFile("in/QORV5.003", settings + Crlf({"\"Nia\",70,\"Sur BBS\",\"Leon   \""}));
  h->dir.WriteFile("ibbs/qorv.004", settings + Crlf({"\"Teo\",40,\"Oeste\",\"Vigo   \""}));
  h->dir.WriteFile("in/QORV2.005", settings + Crlf({"\"Old\",5,\"Este\",\"Soria   \""}));
  h->dir.WriteFile("in/QORV7.005", settings + Crlf({"\"Eva\",90,\"Este\",\"Soria   \""}));
  return h;
}

TEST(KilledRuns, AHubsOutboundMergesEveryDownlinkWhereverItWasStopped) {
  const std::vector<std::string> kept = {"ibbs/qorv.003", "ibbs/qorv.004", "ibbs/qorv.005"};
  {
    std::unique_ptr<Node> h = HubWithScores();
    const std::vector<std::string> points = h->Points("OUTBOUND", Day(2026, 12, 15));
    const Outcome o = OutcomeOf(*h, kept);
    EXPECT_EQ(o.mail, (std::set<std::string>{
                          "Quorvel IBBS to 1: " +
                          Crlf({"\"3\"", "\"5\"", "\"Nia\",70,\"Sur BBS\",\"Leon   \"",
                                "\"Teo\",40,\"Oeste\",\"Vigo   \"", "\"Eva\",90,\"Este\",\"Soria   \""})}));
    EXPECT_TRUE(o.inbound.empty());
    EXPECT_NE(o.files.at("ibbs/qorv.005").find("Eva"), std::string::npos);
    // The kept copies are written, synced and renamed together, each a point of its own.
    for (const char* point : {"written qorv.003", "written qorv.005", "synced ibbs", "replaced qorv.003",
                              "replaced qorv.005", "deleted QORV5.003", "deleted QORV7.005"}) {
      EXPECT_NE(std::find(points.begin(), points.end(), point), points.end()) << point;
    }
  }
  ExpectEveryStopRecovers(HubWithScores, "OUTBOUND", Day(2026, 12, 15), kept);
}

// ---- Temporaries ------------------------------------------------------------------------------

// A writer of path killed halfway through its replacement, as a run killed while writing a
// league file is: its temporary file stays behind.
void KilledWhileReplacing(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    platform::Replacement r;
    if (platform::BeginReplacement(path, r)) {
      r.Write(std::string(1 << 20, 'x'));
      ::kill(::getpid(), SIGKILL);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(LeagueTemporaries, ThoseOfKilledRunsAreSweptAndALiveWritersKept) {
  Node n("003");
  KilledWhileReplacing(n.dir.PathOf("ibbs/qorvibbs.dat"));
  KilledWhileReplacing(n.dir.PathOf("ibbs/QQ12004.DAT"));
  ASSERT_EQ(n.Names("ibbs").size(), 2u);
  platform::Replacement live;
  ASSERT_TRUE(platform::BeginReplacement(n.dir.PathOf("ibbs/QHOF004.DAT"), live));
  const std::vector<std::string> before = n.Names("ibbs");
  n.Run("INBOUND", Day(2026, 12, 15));
  const std::vector<std::string> after = n.Names("ibbs");
  ASSERT_EQ(after.size(), 1u) << "the killed runs' temporaries are gone";
  EXPECT_TRUE(after[0].starts_with(".QHOF004.DAT.tmp.")) << after[0];
  live.Abort();
}

// ---- Received names that are no regular files -------------------------------------------------

TEST(ReceivedFiles, ALinkOrAFifoAtAReceivedNameIsLoggedAndLeftAlone) {
  Node node("003");
  node.dir.WriteFile("secret.txt", kList);
  node.dir.WriteFile("qorvibbs.ANS", "old scores");
  node.dir.WriteFile("IBBSHOF.ANS", "old hall");
  ASSERT_EQ(::symlink(node.dir.PathOf("secret.txt").c_str(), node.dir.PathOf("in/QQ9003.DAT").c_str()), 0);
  ASSERT_EQ(::mkfifo(node.dir.PathOf("in/QHOF003.DAT").c_str(), 0600), 0);
  node.dir.WriteFile("in/QQ3003.DAT", Crlf({"\"Lea\",55,\"Sur BBS\",\"Madrid   \""}));
  node.Run("INBOUND", Day(2026, 12, 15, 10, 0, 0));
  EXPECT_NE(node.File("qorvibbs.ANS").find("Lea"), std::string::npos) << "the regular file below is taken";
  EXPECT_EQ(node.File("qorvibbs.ANS").find("Ana"), std::string::npos) << "nothing of the link's target";
  EXPECT_EQ(node.File("IBBSHOF.ANS"), "old hall") << "a FIFO is never read";
  EXPECT_EQ(node.Names("in"), (std::vector<std::string>{"QHOF003.DAT", "QQ9003.DAT"})) << "both left alone";
  EXPECT_EQ(node.File("secret.txt"), kList);
  EXPECT_EQ(
      node.File("qorvibbs.log"),
      "12-15-2026 10:00:00  Left alone, no regular file: " + node.dir.PathOf("in/QHOF003.DAT") + "\r\n" +
          "12-15-2026 10:00:00  Left alone, no regular file: " + node.dir.PathOf("in/QQ9003.DAT") + "\r\n");
}

TEST(ReceivedFiles, AHubsOutboundTakesNoLinkedDownlinkFile) {
  Node hub("002", "1:100/2", "1:100/1", "Norte");
  hub.Downlinks({"\"003\",\"1:100/3\",\"Sur BBS\",\"ANORM\""});
  hub.dir.WriteFile("secret.txt", Crlf({"\"3\"", "\"5\"", "\"Ana\",1234,\"Sur BBS\",\"Madrid   \""}));
  ASSERT_EQ(::symlink(hub.dir.PathOf("secret.txt").c_str(), hub.dir.PathOf("in/QORV9.003").c_str()), 0);
  ASSERT_EQ(::symlink(hub.dir.PathOf("secret.txt").c_str(), hub.dir.PathOf("in/qibbshof.003").c_str()), 0);
  hub.Run("OUTBOUND", Day(2026, 12, 2));
  EXPECT_FALSE(hub.Has("QORV1.002"));
  EXPECT_FALSE(hub.Has("qibbshof.002"));
  EXPECT_EQ(hub.Names("in"), (std::vector<std::string>{"QORV9.003", "qibbshof.003"}));
  EXPECT_TRUE(hub.Messages().empty());
}

// ---- A read that fails ------------------------------------------------------------------------

// Each step that reads a file opened at an earlier step: the read fails (made to fail at its
// point), and the log names the reading step with the file.
TEST(ReadFailures, AreLoggedUnderTheStepThatReads) {
  struct Case {
    const char* what;
    std::string node;  // "003" a plain node, "002" a hub, "001" the coordinator
    std::string command;
    int day;
    std::vector<std::pair<std::string, std::string>> files;
    std::string reading;  // the file whose read fails
    int nth;              // its nth reading in the run, from 1
    int loc;
  };
  const std::string sco =
      Crlf({"\"Last Month\",0,0,0,\"\"", "\"All Time\",0,0,0,\"\"", "\"Hugo\",90,1,1,\"12-01-2026\""});
  const std::string settings = Crlf({"\"3\"", "\"5\""});
  const std::string rec = Crlf({"\"Nia\",70,\"Sur BBS\",\"Leon   \""});
  const std::vector<Case> cases = {
      {"the game's score file, read for the node score file",
       "003",
       "OUTBOUND",
       15,
       {{"qqorv.sco", sco}},
       "qqorv.sco",
       1,
       9},
      {"lasthigh.net, read for the node hall-of-fame file",
       "003",
       "OUTBOUND",
       1,
       {{"lasthigh.net", "\"Last Month\",0,90,0,\"Hugo\"\r\n"}},
       "lasthigh.net",
       1,
       12},
      {"a downlink's hall-of-fame file",
       "002",
       "OUTBOUND",
       2,
       {{"in/qibbshof.003", rec}},
       "qibbshof.003",
       1,
       15},
      {"a downlink's score file",
       "002",
       "OUTBOUND",
       15,
       {{"in/QORV5.003", settings + rec}},
       "QORV5.003",
       1,
       18},
      {"the kept copy of a silent downlink",
       "002",
       "OUTBOUND",
       15,
       {{"ibbs/qorv.003", settings + rec}},
       "qorv.003",
       1,
       22},
      {"the coordinator's node score file",
       "001",
       "OUTBOUND",
       15,
       {{"in/QORV5.003", settings + rec}},
       "QORV1.001",
       1,
       26},
      {"the coordinator's node hall-of-fame file",
       "001",
       "OUTBOUND",
       4,
       {{"qibbshof.001", rec}},
       "qibbshof.001",
       1,
       37},
      {"the coordinator's history",
       "001",
       "OUTBOUND",
       4,
       {{"qibbshof.001", rec}, {"ibbs/qibbshof.dat", kHistory}},
       "qibbshof.dat",
       1,
       39},
      {"a hub's received history, copied",
       "002",
       "INBOUND",
       15,
       {{"in/QHOF002.DAT", kHistory}},
       "QHOF002.DAT",
       1,
       45},
      {"the history, read for the bulletin",
       "003",
       "INBOUND",
       15,
       {{"in/QHOF003.DAT", kHistory}},
       "QHOF003.DAT",
       1,
       47},
      {"a hub's received list, copied",
       "002",
       "INBOUND",
       15,
       {{"in/QQ5002.DAT", kList}},
       "QQ5002.DAT",
       1,
       51},
      {"the list, read for the bulletin",
       "003",
       "INBOUND",
       15,
       {{"in/QQ5003.DAT", kList}},
       "QQ5003.DAT",
       1,
       53},
      {"a hub's list, read to pass on",
       "002",
       "INBOUND",
       15,
       {{"in/QQ5002.DAT", kList}},
       "qorvibbs.dat",
       2,
       60},
      {"a hub's history, read to pass on",
       "002",
       "INBOUND",
       15,
       {{"in/QHOF002.DAT", kHistory}},
       "qibbshof.dat",
       2,
       62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string address = "1:100/" + std::to_string(std::stoi(c.node));
    Node node(c.node, address, c.node == "001" ? "1:1/0" : "1:100/1");
    if (c.node != "003") node.Downlinks({"\"003\",\"1:100/3\",\"Sur BBS\",\"ANORM\""});
    for (const auto& [name, bytes] : c.files) node.dir.WriteFile(name, bytes);
    int seen = 0;
    std::string path;
    node.Run(c.command, Day(2026, 12, c.day, 8, 0, 0),
             [&](const league::RunContext& run, std::string_view p) {
               if (p == "reading " + c.reading && ++seen == c.nth) {
                 path = run.fileAccessed;
                 league::Fail(league::kDeviceIoError, "made to fail");
               }
             });
    ASSERT_EQ(seen, c.nth) << "the file was read";
    EXPECT_TRUE(path.ends_with("/" + c.reading)) << path;
    const std::string log = node.File("qorvibbs.log");
    EXPECT_TRUE(log.starts_with(std::string(74, '-') + "\r\n")) << log;
    EXPECT_NE(log.find(" 08:00:00 Device I/O error LOC:  " + std::to_string(c.loc) + "\r\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with(" File Accessed: " + path + "\r\n")) << log;
  }
}

TEST(ReadFailures, AShortLastHighRecordIsLoggedUnderItsReadingStep) {
  Node node("003");
  node.dir.WriteFile("lasthigh.net", "\"Last Month\",0\r\n");
  node.Run("OUTBOUND", Day(2026, 12, 1, 8, 0, 0));
  EXPECT_NE(node.File("qorvibbs.log").find("08:00:00 Input past end of file LOC:  12\r\n"), std::string::npos)
      << node.File("qorvibbs.log");
  EXPECT_NE(node.File("qorvibbs.log").find("File Accessed: " + node.dir.PathOf("lasthigh.net")),
            std::string::npos);
}

}  // namespace
