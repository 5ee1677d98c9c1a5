// The score file after a game, on real files: the caller's line found or appended, the counters,
// the other lines kept byte for byte, and several processes updating at once or being killed.
#include "game/score_update.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "doorkit/platform/cp437.h"
#include "game_dir_fixture.h"

namespace {

using gamedirtest::GameDirTest;

const WaitStep kShortWait = [] { ::usleep(1000); };

const std::string kHeaders = "\"Last Month\",0,900,0,\"Eva\"\r\n\"All Time\",0,1500,0,\"Gil\"\r\n";
// Readable but not in the strict form, and damaged: both must come back exactly as they were.
const std::string kLooseBea = "\"Bea\", 50 ,1,3,\"12-20-2026\"\r\n";
const std::string kDamaged = "\"Rota\",x,1\r\n";
const std::string kAna = "\"Ana\",100,1,4,\"12-21-2026\"\r\n";
const std::string kCid = "\"Cid\",7,2,2,\"12-21-2026\"\r\n";
const std::string kFile = kHeaders + kLooseBea + kAna + kDamaged + kCid;

using ScoreUpdateTest = GameDirTest;

TEST_F(ScoreUpdateTest, AddsTheGameToTheCallersLineOrAppendsOneAndKeepsEveryOtherLineAsItWas) {
  struct Case {
    const char* what;
    std::string key;
    int32_t total;
    std::string today;
    std::string expected;
    int32_t monthly;
  };
  const std::vector<Case> cases = {
      {"first game of the month", "Dan", 70, "12-22-2026", kFile + "\"Dan\",70,1,1,\"12-22-2026\"\r\n", 70},
      {"again the same day", "Ana", 30, "12-21-2026",
       kHeaders + kLooseBea + "\"Ana\",130,2,5,\"12-21-2026\"\r\n" + kDamaged + kCid, 130},
      {"a later day", "Ana", 30, "12-22-2026",
       kHeaders + kLooseBea + "\"Ana\",130,1,5,\"12-22-2026\"\r\n" + kDamaged + kCid, 130},
      {"a game of 0", "Cid", 0, "12-21-2026",
       kHeaders + kLooseBea + kAna + kDamaged + "\"Cid\",7,3,3,\"12-21-2026\"\r\n", 7},
      {"a loose line is the caller's", "Bea", 5, "12-22-2026",
       kHeaders + "\"Bea\",55,1,4,\"12-22-2026\"\r\n" + kAna + kDamaged + kCid, 55},
      {"a header's title is no caller", "Last Month", 5, "12-22-2026",
       kFile + "\"Last Month\",5,1,1,\"12-22-2026\"\r\n", 5},
      {"matching is exact", "ana", 5, "12-22-2026", kFile + "\"ana\",5,1,1,\"12-22-2026\"\r\n", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("qqorv.sco", kFile);
    const game::ScoreUpdateResult r = game::UpdateScore(files, c.key, c.total, c.today, kShortWait);
    ASSERT_TRUE(r.ok()) << r.reason();
    EXPECT_EQ(Contents("qqorv.sco"), c.expected);
    EXPECT_EQ(r->monthlyTotal, c.monthly);
  }
}

TEST_F(ScoreUpdateTest, TwoGamesOfANewCallerTheSameDayCountTwoTurnsAndTheSum) {
  // No score file at all: it is made with fresh headers, then the line is appended.
  ASSERT_TRUE(game::UpdateScore(files, "Ana", 40, "12-22-2026", kShortWait).ok());
  const game::ScoreUpdateResult r = game::UpdateScore(files, "Ana", 25, "12-22-2026", kShortWait);
  ASSERT_TRUE(r.ok()) << r.reason();
  EXPECT_EQ(r->monthlyTotal, 65);
  EXPECT_EQ(Contents("qqorv.sco"),
            std::string("\"Last Month\",0,0,0,\"Nadie aún\"\r\n\"All Time\",0,0,0,\"Nadie aún\"\r\n"
                        "\"Ana\",65,2,2,\"12-22-2026\"\r\n"_cp));
}

TEST_F(ScoreUpdateTest, ATotalPastTheLargestNumberStaysAtIt) {
  Write("qqorv.sco", kHeaders + "\"Ana\",2147483000,1,1,\"12-22-2026\"\r\n");
  const game::ScoreUpdateResult r = game::UpdateScore(files, "Ana", 1000, "12-22-2026", kShortWait);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->monthlyTotal, 2147483647);
  EXPECT_EQ(Contents("qqorv.sco"), kHeaders + "\"Ana\",2147483647,2,2,\"12-22-2026\"\r\n");
}

TEST_F(ScoreUpdateTest, AStaleTemporaryFileOfAnInterruptedUpdateIsNeverCarriedIn) {
  Write("qqorv.sco", kFile);
  std::string stale;
  for (int i = 0; i < 50; ++i) stale += "\"Vieja " + std::to_string(i) + "\",999,1,1,\"11-30-2026\"\r\n";
  Write("~qqorv.tmp", kHeaders + stale);
  ASSERT_TRUE(game::UpdateScore(files, "Ana", 1, "12-21-2026", kShortWait).ok());
  EXPECT_EQ(Contents("qqorv.sco"),
            kHeaders + kLooseBea + "\"Ana\",101,2,5,\"12-21-2026\"\r\n" + kDamaged + kCid);
}

TEST_F(ScoreUpdateTest, AScoreFileThatCannotBeReadIsAFailureWithItsReason) {
  std::filesystem::create_directory(dir + "qqorv.sco");
  const game::ScoreUpdateResult r = game::UpdateScore(files, "Ana", 1, "12-21-2026", kShortWait);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.reason().find("qqorv.sco"), std::string::npos) << r.reason();
  EXPECT_TRUE(std::filesystem::is_directory(dir + "qqorv.sco"));
}

int ExitCode(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size() - 2;
    lines.push_back(text.substr(at, end + 2 - at));
    at = end + 2;
  }
  return lines;
}

TEST_F(ScoreUpdateTest, SixteenNodesEndingGamesAtOnceLoseAndDuplicateNothing) {
  constexpr int kNodes = 16;
  constexpr int kGamesEach = 3;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Write("qqorv.sco", kFile);
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> nodes;
    for (int node = 0; node < kNodes; ++node) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(gate[1]);
        char b;
        while (::read(gate[0], &b, 1) < 0 && errno == EINTR) {
        }
        // Half the nodes play for one caller, the others each for a caller of their own; the
        // same caller's line is also new on the first game (no line yet).
        const std::string key = node % 2 == 0 ? "Compartido" : "Nodo " + std::to_string(node);
        bool ok = true;
        for (int game = 0; game < kGamesEach; ++game) {
          ok = game::UpdateScore(files, key, node + 1, "12-22-2026", kShortWait).ok() && ok;
        }
        ::_exit(ok ? 0 : 1);
      }
      nodes.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : nodes) EXPECT_EQ(ExitCode(pid), 0);

    const std::string scores = Contents("qqorv.sco");
    ASSERT_EQ(scores.substr(0, kFile.size()), kFile);
    std::vector<std::string> added = Lines(scores.substr(kFile.size()));
    std::vector<std::string> expected;
    int shared = 0;
    for (int node = 0; node < kNodes; ++node) {
      if (node % 2 == 0) {
        shared += (node + 1) * kGamesEach;
      } else {
        expected.push_back("\"Nodo " + std::to_string(node) + "\"," +
                           std::to_string((node + 1) * kGamesEach) + ",3,3,\"12-22-2026\"\r\n");
      }
    }
    const int sharedGames = kNodes / 2 * kGamesEach;
    expected.push_back("\"Compartido\"," + std::to_string(shared) + "," + std::to_string(sharedGames) + "," +
                       std::to_string(sharedGames) + ",\"12-22-2026\"\r\n");
    std::sort(added.begin(), added.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(added, expected);
  }
}

TEST_F(ScoreUpdateTest, AnUpdateKilledAtAnyMomentLeavesTheOldFileOrTheNewOneWhole) {
  // Enough lines that a rewrite takes a while, so the kills land in every step of it.
  std::string others;
  for (int i = 0; i < 3000; ++i)
    others += "\"Jugador " + std::to_string(i) + "\"," + std::to_string(i) + ",1,1,\"12-21-2026\"\r\n";
  const std::string base = kHeaders + others;
  auto after = [&](int games) {
    if (games == 0) return base;
    return base + "\"Ana\"," + std::to_string(10 * games) + "," + std::to_string(games) + "," +
           std::to_string(games) + ",\"12-22-2026\"\r\n";
  };
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> delayUs(0, 30000);
  int games = 0;
  Write("qqorv.sco", base);
  for (int round = 0; round < 40; ++round) {
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(started[0]);
      const char b = 1;
      (void)!::write(started[1], &b, 1);
      for (;;) static_cast<void>(game::UpdateScore(files, "Ana", 10, "12-22-2026", kShortWait));
    }
    ::close(started[1]);
    char b;
    (void)!::read(started[0], &b, 1);
    ::close(started[0]);
    ::usleep(static_cast<useconds_t>(delayUs(random)));
    ::kill(pid, SIGKILL);
    ExitCode(pid);

    const std::string scores = Contents("qqorv.sco");
    int now = games;
    while (now < games + 10000 && scores != after(now)) {
      if (scores.size() < after(now).size()) break;
      ++now;
    }
    ASSERT_EQ(scores, after(now)) << "round " << round << ": not a whole score file";
    games = now;
    // The dead process's lock went with it: the next update goes through at once.
    ASSERT_TRUE(game::UpdateScore(files, "Ana", 10, "12-22-2026", kShortWait).ok());
    ASSERT_EQ(Contents("qqorv.sco"), after(++games));
  }
}

}  // namespace
