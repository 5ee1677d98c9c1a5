// A league of three BBSes on this machine, each a game directory of its own with its players and
// its qorvibbs: the coordinator 001, the hub 002 and the node 003 below the hub. Their files
// travel as file attaches through real crashmail and binkd systems on 127.0.0.1. A month of
// scores goes up the tree and the ranked league comes back down to every node; on day 4 of the
// next month every node's hall of fame names last month's league winner.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "league_fixture.h"
#include "tests/support/ftn_chain.h"

namespace {

struct Player {
  std::string name;
  int score;
  std::string bbs;
};

struct Bbs {
  std::unique_ptr<qvtest::GameDir> dir = std::make_unique<qvtest::GameDir>();
  std::string code, name, address;
};

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// The player names of a score bulletin, in its order.
std::vector<std::string> BulletinNames(const std::string& bulletin) {
  std::vector<std::string> names;
  std::size_t at = 0;
  for (int skip = 0; skip < 4 && at != std::string::npos; ++skip) at = bulletin.find("\r\n", at) + 2;
  while (at < bulletin.size()) {
    const std::size_t end = bulletin.find("\r\n", at);
    const std::string line = bulletin.substr(at, end - at);
    const std::size_t name = line.find('m', line.find("\x1b[3", 5)) + 1;  // after the name colour
    std::string n = line.substr(name, 16);
    n.erase(n.find_last_not_of(' ') + 1);
    names.push_back(n);
    at = end + 2;
  }
  return names;
}

class LeagueChain : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvtest::FtnChain::Available()) GTEST_SKIP() << "crashmail and binkd are not installed";
    chain = std::make_unique<qvtest::FtnChain>(root.Path());
    const char* layout[3][3] = {
        {"001", "Centro BBS", "1:100/1"}, {"002", "Norte BBS", "1:100/2"}, {"003", "Sur BBS", "1:100/3"}};
    for (auto& row : layout) {
      Bbs b;
      b.code = row[0];
      b.name = row[1];
      b.address = row[2];
      chain->AddSystem(b.address);
      nodes.push_back(std::move(b));
    }
    chain->Link("1:100/1", "1:100/2");
    chain->Link("1:100/2", "1:100/3");
    chain->WriteConfigs();
    const char* hubOf[3] = {"1:1/0", "1:100/1", "1:100/2"};
    for (int i = 0; i < 3; ++i) {
      Bbs& b = nodes[i];
      qvtest::GameDir& d = *b.dir;
      const qvtest::FtnSystem& mailer = chain->System(b.address);
      d.Install(QV_QORVIBBS_PATH);
      d.WriteFile("espqorv.cfg", Crlf({"\"" + b.name + "\"", "\"\"", "0", "\"\"", "\"\"", "3", "5"}));
      d.WriteFile("ibbs.cfg",
                  Crlf({"QORV" + b.code, b.address, i == 0 ? "000" : "QORV00" + std::to_string(i), hubOf[i],
                        "ACRASH", mailer.netDir, mailer.inbound, "Ciudad" + b.code + "   ", "Y"}));
      d.WriteFile("ibbs/.keep", "");
    }
    nodes[0].dir->WriteFile("ibbshub.cfg", "\"002\",\"1:100/2\",\"Norte BBS\",\"ACRASH\"\r\n");
    nodes[1].dir->WriteFile("ibbshub.cfg", "\"003\",\"1:100/3\",\"Sur BBS\",\"ACRASH\"\r\n");
  }

  void Run(int node, const std::string& command, const std::string& when) {
    const e2e::LeagueRun r = e2e::RunLeague(*nodes[node].dir, {command}, {}, when);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    ASSERT_FALSE(nodes[node].dir->Exists("qorvibbs.log"))
        << nodes[node].code << " " << command << ":\n"
        << nodes[node].dir->ReadFile("qorvibbs.log") << r.out;
  }

  void Carry(int from, int to) {
    std::string why;
    ASSERT_TRUE(chain->Carry(nodes[from].address, nodes[to].address, &why)) << why;
  }

  qvtest::GameDir root;
  std::unique_ptr<qvtest::FtnChain> chain;
  std::vector<Bbs> nodes;
};

TEST_F(LeagueChain, AMonthOfScoresReachesEveryNodeAndDayFourCrownsTheWinner) {
  const std::vector<std::vector<Player>> players = {
      {{"Carmen", 410, "Centro BBS"}, {"Diego", 90, "Centro BBS"}},
      {{"Nuria", 1250, "Norte BBS"}, {"Pablo", 300, "Norte BBS"}, {"Sin Puntos", 0, "Norte BBS"}},
      {{"Lucia", 777, "Sur BBS"}, {"Tomas", 55, "Sur BBS"}, {"Ines", 300, "Sur BBS"}},
  };
  for (int i = 0; i < 3; ++i) {
    std::string sco = Crlf({"\"Last Month\",0,0,0,\"Nadie\"", "\"All Time\",0,0,0,\"Nadie\""});
    for (const Player& p : players[i])
      sco += "\"" + p.name + "\"," + std::to_string(p.score) + ",1,3,\"12-14-2026\"\r\n";
    nodes[i].dir->WriteFile("qqorv.sco", sco);
    nodes[i].dir->WriteFile("qqorv.lst", "\"12-01-2026\"\r\n");
  }

  const std::string december = "@2026-12-15 22:00:00";
  ASSERT_NO_FATAL_FAILURE(Run(2, "OUTBOUND", december));
  ASSERT_NO_FATAL_FAILURE(Carry(2, 1));
  ASSERT_NO_FATAL_FAILURE(Run(1, "OUTBOUND", december));
  ASSERT_NO_FATAL_FAILURE(Carry(1, 0));
  ASSERT_NO_FATAL_FAILURE(Run(0, "BOTH", december));
  ASSERT_NO_FATAL_FAILURE(Carry(0, 1));
  ASSERT_NO_FATAL_FAILURE(Run(1, "INBOUND", december));
  ASSERT_NO_FATAL_FAILURE(Carry(1, 2));
  ASSERT_NO_FATAL_FAILURE(Run(2, "INBOUND", december));

  // The coordinator's order: its own players, then the merged ones in file order; equal scores
  // (Pablo and Ines, 300) keep that order.
  const std::vector<std::string> league = {"Nuria", "Lucia", "Carmen", "Pablo", "Ines", "Diego", "Tomas"};
  for (const Bbs& b : nodes) {
    const std::string bulletin = b.dir->ReadFile("qorvibbs.ANS");
    EXPECT_EQ(BulletinNames(bulletin), league) << b.code << "\n" << bulletin;
    // This node's players in cyan, the others' in red.
    for (const auto& list : players) {
      for (const Player& p : list) {
        if (p.score == 0) continue;
        const std::string colour = p.bbs == b.name ? "\x1b[36m" : "\x1b[31m";
        EXPECT_NE(bulletin.find(colour + p.name + " "), std::string::npos) << b.code << " " << p.name;
      }
    }
  }

  // The next month: the nodes close December on day 1 and send their winners up; on day 4 the
  // coordinator enters the league's best and the history comes down.
  const std::string first = "@2027-01-01 22:00:00";
  ASSERT_NO_FATAL_FAILURE(Run(2, "OUTBOUND", first));
  ASSERT_NO_FATAL_FAILURE(Carry(2, 1));
  ASSERT_NO_FATAL_FAILURE(Run(1, "OUTBOUND", first));
  ASSERT_NO_FATAL_FAILURE(Carry(1, 0));
  ASSERT_NO_FATAL_FAILURE(Run(0, "OUTBOUND", first));
  for (const Bbs& b : nodes) {
    EXPECT_EQ(b.dir->ReadFile("qqorv.lst"), "\"01-01-2027\"\r\n") << b.code;
    EXPECT_EQ(b.dir->ReadFile("qqorv.sco").find("Sin Puntos"), std::string::npos) << b.code;
  }
  const std::string fourth = "@2027-01-04 22:00:00";
  ASSERT_NO_FATAL_FAILURE(Run(0, "BOTH", fourth));
  ASSERT_NO_FATAL_FAILURE(Carry(0, 1));
  ASSERT_NO_FATAL_FAILURE(Run(1, "INBOUND", fourth));
  ASSERT_NO_FATAL_FAILURE(Carry(1, 2));
  ASSERT_NO_FATAL_FAILURE(Run(2, "INBOUND", fourth));
  for (const Bbs& b : nodes) {
    const std::string hall = b.dir->ReadFile("IBBSHOF.ANS");
    const std::string colour = b.name == "Norte BBS" ? "\x1b[36m" : "\x1b[31m";
    EXPECT_NE(hall.find("\x1b[32m12/2026 " + colour + "Nuria           \x1b[33m     1250 \x1b[35mNorte BBS"),
              std::string::npos)
        << b.code << "\n"
        << hall;
  }
  EXPECT_EQ(nodes[0].dir->ReadFile("ibbs/qibbshof.dat"),
            "\"12/2026\",\"Nuria\",1250,\"Norte BBS\",\"Ciudad002   \"\r\n");
}

}  // namespace
