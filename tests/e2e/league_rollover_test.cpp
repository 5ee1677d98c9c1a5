// A node's games go on finishing while its OUTBOUND closes the month: the utility takes the game's
// data lock for the roll-over, so each game's line was either counted in the closed month or lands
// in the new one, never neither and never both.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "league_fixture.h"

namespace {

int PlayerLines(const std::string& scores) {
  int lines = 0;
  for (std::size_t at = scores.find("\r\n\"P"); at != std::string::npos; at = scores.find("\r\n\"P", at + 2))
    ++lines;
  return lines;
}

TEST(LeagueRollOver, AGameFinishingMeanwhileLosesNoScore) {
  qvtest::GameDir dir;
  e2e::LayOutNode(dir, e2e::NodeConfigFor(dir, "QORV003", "2:350/13", "Y", "2:350/1"));
  dir.WriteFile("qqorv.sco", "\"Last Month\",0,0,0,\"Nadie\"\r\n\"All Time\",0,0,0,\"Nadie\"\r\n");
  dir.WriteFile("qqorv.lst", "\"12-20-2026\"\r\n");

  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  qvtest::SpawnPlan plan;
  plan.program = QV_GAME_FINISHER_PATH;
  plan.argv = {plan.program, dir.Path() + "/", dir.PathOf("stop"), "01-01-2027"};
  plan.env = e2e::LeagueEnvironment("");
  plan.fds = {{1, out[1]}, {2, 2}};
  const pid_t finisher = qvtest::SpawnChild(plan);
  close(out[1]);

  // The month's first games are in before the run starts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (PlayerLines(dir.ReadFile("qqorv.sco")) < 10 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const e2e::LeagueRun run =
      e2e::RunLeague(dir, {"OUTBOUND"}, {}, "@2027-01-01 00:10:00", std::chrono::milliseconds(120000));
  // A few more games after the roll-over, then the finisher stops.
  const int atRollOver = PlayerLines(dir.ReadFile("qqorv.sco"));
  while (PlayerLines(dir.ReadFile("qqorv.sco")) < atRollOver + 5 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  dir.WriteFile("stop", "");
  int status = 0;
  waitpid(finisher, &status, 0);
  char buf[64] = {};
  const ssize_t n = read(out[0], buf, sizeof buf - 1);
  close(out[0]);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && n > 0);
  const int games = std::stoi(buf);
  ASSERT_TRUE(run.exited && run.status == 0) << run.out << run.err;
  ASSERT_FALSE(dir.Exists("qorvibbs.log")) << dir.ReadFile("qorvibbs.log");

  // The closed month's winner is the last game before the roll-over (totals rise with each game).
  const std::string scores = dir.ReadFile("qqorv.sco");
  const std::string head = "\"Last Month\",0,";
  ASSERT_EQ(scores.rfind(head, 0), 0u) << scores;
  const int winner = std::stoi(scores.substr(head.size()));
  ASSERT_GT(winner, 0) << "the run closed the month after the first games";
  EXPECT_NE(scores.find("\"P" + std::to_string(winner) + "\"\r\n"), std::string::npos)
      << scores.substr(0, 200);
  EXPECT_EQ(dir.ReadFile("qibbshof.003"), "\"P" + std::to_string(winner) + "\"," + std::to_string(winner) +
                                              ",\"Quorvel BBS\",\"Madrid   \"\r\n");
  // Every later game is in the new month, once.
  std::set<int> after;
  for (std::size_t at = scores.find("\r\n\"P"); at != std::string::npos;
       at = scores.find("\r\n\"P", at + 2)) {
    const int i = std::stoi(scores.substr(at + 4));
    EXPECT_TRUE(after.insert(i).second) << "P" << i << " twice";
    EXPECT_EQ(scores.find("\"P" + std::to_string(i) + "\"," + std::to_string(i) + ",1,1,"), at + 2);
  }
  std::set<int> expected;
  for (int i = winner + 1; i <= games; ++i) expected.insert(i);
  EXPECT_EQ(after, expected) << "games " << games << ", winner " << winner;
  EXPECT_LT(winner, games) << "some games finished after the roll-over";
}

// A run killed at any moment of its roll-over leaves the old files or the new ones; the next run
// finishes what it began, and the month is closed once.
TEST(LeagueRollOver, ARunKilledAnywhereLeavesOldOrNewFilesAndTheNextRunFinishes) {
  const std::string old = "\"Last Month\",0,0,0,\"Nadie\"\r\n\"All Time\",0,900,0,\"Gil\"\r\n";
  std::string players;
  for (int i = 1; i <= 3000; ++i)
    players += "\"P" + std::to_string(i) + "\"," + std::to_string(i % 1000) + ",1,1,\"12-20-2026\"\r\n";
  players += "\"Bea\",1500,1,1,\"12-20-2026\"\r\n";
  const std::string closed = "\"Last Month\",0,1500,0,\"Bea\"\r\n\"All Time\",0,1500,0,\"Bea\"\r\n";
  for (const int delayMs : {0, 2, 5, 10, 20, 40}) {
    SCOPED_TRACE("killed after " + std::to_string(delayMs) + " ms");
    qvtest::GameDir dir;
    e2e::LayOutNode(dir, e2e::NodeConfigFor(dir, "QORV003", "2:350/13", "Y", "2:350/1"));
    dir.WriteFile("qqorv.sco", old + players);
    dir.WriteFile("qqorv.lst", "\"12-20-2026\"\r\n");
    qvtest::SpawnPlan plan;
    plan.program = dir.PathOf("qorvibbs");
    plan.argv = {plan.program, "OUTBOUND"};
    plan.env = e2e::LeagueEnvironment("@2027-01-01 00:10:00");
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    plan.fds = {{0, devNull}, {1, devNull}, {2, devNull}};
    const pid_t pid = qvtest::SpawnChild(plan);
    close(devNull);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string scores = dir.ReadFile("qqorv.sco");
    EXPECT_TRUE(scores == old + players || scores == closed) << scores.substr(0, 120);

    const e2e::LeagueRun next = e2e::RunLeague(dir, {"OUTBOUND"}, {}, "@2027-01-01 00:20:00");
    ASSERT_TRUE(next.exited && next.status == 0);
    EXPECT_EQ(dir.ReadFile("qqorv.sco"), closed);
    EXPECT_EQ(dir.ReadFile("qqorv.lst"), "\"01-01-2027\"\r\n");
    EXPECT_EQ(dir.ReadFile("qibbshof.003"), "\"Bea\",1500,\"Quorvel BBS\",\"Madrid   \"\r\n");
    EXPECT_FALSE(dir.Exists("lasthigh.net"));
    EXPECT_FALSE(dir.Exists("qqorv.jnl"));
    EXPECT_FALSE(dir.Exists("qorvibbs.log")) << dir.ReadFile("qorvibbs.log");
  }
}

}  // namespace
