// Several programs on one game directory at once, as real processes: nodes starting together in a
// new month, a node waiting for a file another process holds, and roll-overs killed at random
// moments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "common/data_lock.h"
#include "common/month_rollover.h"
#include "common/score_file.h"
#include "game_dir_fixture.h"

namespace {

using common::RollOverFor;
using gamedirtest::GameDirTest;

std::string Header(std::string_view title, int best, std::string_view holder) {
  return "\"" + std::string(title) + "\",0," + std::to_string(best) + ",0,\"" + std::string(holder) +
         "\"\r\n";
}
std::string Player(std::string_view name, int score) {
  return "\"" + std::string(name) + "\"," + std::to_string(score) + ",1,1,\"12-20-2026\"\r\n";
}

// A real sleep between tries, short so that the tests stay fast.
const WaitStep kShortWait = [] { ::usleep(2000); };

void WriteByte(int fd) {
  const char b = 1;
  while (::write(fd, &b, 1) < 0 && errno == EINTR) {
  }
}
void ReadByte(int fd) {
  char b;
  while (::read(fd, &b, 1) < 0 && errno == EINTR) {
  }
}

int ExitCode(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using NodesTest = GameDirTest;

TEST_F(NodesTest, EightNodesStartingTogetherInANewMonthCloseItOnceAndLoseNoLine) {
  Write("qqorv.sco", Header("Last Month", 500, "Old") + Header("All Time", 900, "Best") + Player("Ana", 120) +
                         Player("Bea", 300) + Player("Cid", 300));
  Write("qqorv.lst", "\"12-28-2026\"\r\n");
  Write("IBBS.CFG", "");
  const std::string resetLog = dir + "resets.log";

  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> nodes;
  for (int node = 1; node <= 8; ++node) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(gate[1]);
      ReadByte(gate[0]);  // all go at once when the gate closes
      // The start-up's check, then this node's caller plays a first game.
      const common::MonthCheckResult r =
          common::RollOverMonth(files, "01-03-2027", RollOverFor::Game, kShortWait, [&] {
            const int fd = ::open(resetLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            WriteByte(fd);
            ::close(fd);
          });
      common::DataLock lock;
      const common::ScoreEdit edit{{}, {{"Node " + std::to_string(node), node, 1, 1, "01-03-2027"}}};
      const bool played = common::LockGameData(files, kShortWait, lock) &&
                          common::RewriteScoreFile(files, lock, edit, kShortWait);
      ::_exit(r.ok() && played ? 0 : 1);
    }
    nodes.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : nodes) EXPECT_EQ(ExitCode(pid), 0);

  EXPECT_EQ(Contents("resets.log").size(), 1u) << "the month was reset more than once";
  const std::string scores = Contents("qqorv.sco");
  const std::string headers = Header("Last Month", 300, "Bea") + Header("All Time", 900, "Best");
  ASSERT_EQ(scores.substr(0, headers.size()), headers);
  std::vector<std::string> lines;
  for (std::size_t at = headers.size(); at < scores.size();) {
    const std::size_t end = scores.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(scores.substr(at, end + 2 - at));
    at = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected;
  for (int node = 1; node <= 8; ++node) {
    expected.push_back("\"Node " + std::to_string(node) + "\"," + std::to_string(node) +
                       ",1,1,\"01-03-2027\"\r\n");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(Contents("lasthigh.net"), Header("Last Month", 300, "Bea"));
  EXPECT_EQ(Contents("qqorv.lst"), "\"01-03-2027\"\r\n");
}

TEST_F(NodesTest, ANodeWaitsForTheScoreFileAnotherProcessHoldsAndGoesOnWhenItIsReleased) {
  Write("qqorv.sco", Header("Last Month", 0, "X") + Header("All Time", 0, "Y") + Player("Ana", 300));
  Write("qqorv.lst", "\"12-28-2026\"\r\n");
  int held[2];
  int release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    platform::File file;
    if (platform::StatusOf(platform::OpenFile(dir + "qqorv.sco", platform::OpenMode::Read,
                                              platform::Share::Exclusive, file)) !=
        platform::OpenStatus::Ok) {
      ::_exit(1);
    }
    WriteByte(held[1]);
    ReadByte(release[0]);
    ::_exit(0);  // the lock goes with the process
  }
  ReadByte(held[0]);

  int steps = 0;
  EXPECT_TRUE(WaitUnlocked(dir + "qqorv.sco", [&] {
    if (++steps == 2) {
      WriteByte(release[1]);
      EXPECT_EQ(ExitCode(holder), 0);
    }
  }));
  EXPECT_EQ(steps, 2);
  const common::MonthCheckResult r =
      common::RollOverMonth(files, "01-03-2027", RollOverFor::Game, kShortWait);
  ASSERT_TRUE(r.ok()) << r.reason();
  EXPECT_TRUE(r->scoreFileReset);
  EXPECT_EQ(Contents("qqorv.sco"), Header("Last Month", 300, "Ana") + Header("All Time", 300, "Ana"));
  for (int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
}

TEST_F(NodesTest, ARollOverKilledAtAnyMomentLeavesTheOldScoreFileOrTheNewAndIsFinishedOnce) {
  // Enough players that reading the old month takes a while, so the kills land in every step.
  std::string players;
  for (int i = 0; i < 2000; ++i) players += Player("Player " + std::to_string(i), i % 997);
  const std::string oldScores = Header("Last Month", 500, "Old") + Header("All Time", 900, "Best") + players;
  const std::string newScores =
      Header("Last Month", 996, "Player 996") + Header("All Time", 996, "Player 996");
  const std::vector<std::string> ours = {"IBBS.CFG",  "lasthigh.net", "qqorv.jnl",
                                         "qqorv.lck", "qqorv.lst",    "qqorv.sco"};
  auto prepare = [&] {
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
    Write("qqorv.sco", oldScores);
    Write("qqorv.lst", "\"12-28-2026\"\r\n");
    Write("IBBS.CFG", "");
  };
  auto rollOverInChild = [&](int started) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      WriteByte(started);
      const common::MonthCheckResult r =
          common::RollOverMonth(files, "01-03-2027", RollOverFor::Game, kShortWait);
      ::_exit(r.ok() ? 0 : 1);
    }
    return pid;
  };

  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  // How long a whole roll-over takes here sets the range of the kill times.
  prepare();
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t whole = rollOverInChild(started[1]);
  ReadByte(started[0]);
  ASSERT_EQ(ExitCode(whole), 0);
  const auto spanUs =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(Contents("qqorv.sco"), newScores);

  std::mt19937 random(20270103);
  std::uniform_int_distribution<long> delayUs(0, std::max<long>(static_cast<long>(spanUs * 5 / 4), 1000));
  int sawOld = 0;
  int sawNew = 0;
  int sawJournal = 0;
  for (int round = 0; round < 60; ++round) {
    prepare();
    const pid_t pid = rollOverInChild(started[1]);
    ASSERT_GE(pid, 0);
    ReadByte(started[0]);
    ::usleep(static_cast<useconds_t>(delayUs(random)));
    ::kill(pid, SIGKILL);
    ExitCode(pid);

    const std::string scores = Contents("qqorv.sco");
    ASSERT_TRUE(scores == oldScores || scores == newScores)
        << "round " << round << ": " << scores.size() << " bytes";
    (scores == oldScores ? sawOld : sawNew)++;
    if (Exists("qqorv.jnl")) ++sawJournal;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      const bool temporary = name.front() == '.' && name.find(".tmp.") != std::string::npos;
      EXPECT_TRUE(temporary || std::find(ours.begin(), ours.end(), name) != ours.end()) << name;
    }

    // The next start the same day finds the month closed exactly once.
    const common::MonthCheckResult r =
        common::RollOverMonth(files, "01-03-2027", RollOverFor::Game, kShortWait);
    ASSERT_TRUE(r.ok()) << r.reason();
    ASSERT_EQ(Contents("qqorv.sco"), newScores) << "round " << round;
    EXPECT_EQ(Contents("lasthigh.net"), Header("Last Month", 996, "Player 996")) << "round " << round;
    EXPECT_EQ(Contents("qqorv.lst"), "\"01-03-2027\"\r\n");
    EXPECT_FALSE(Exists("qqorv.jnl"));
  }
  ::close(started[0]);
  ::close(started[1]);
  EXPECT_EQ(sawOld + sawNew, 60);
  std::cout << "a whole roll-over: " << spanUs << " us; killed before the new score file: " << sawOld
            << ", after: " << sawNew << ", with the journal left: " << sawJournal << "\n";
}

}  // namespace
