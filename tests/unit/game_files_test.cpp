// The configuration, the wait for busy files, and how the game waits and gives up on its files.
#include "common/game_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/wait_unlocked.h"
#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/platform/files.h"
#include "doorkit/supervised_wait.h"
#include "game/file_failure.h"
#include "game/game_wait.h"
#include "game_dir_fixture.h"
#include "kit_fixture.h"

namespace {

using common::ConfigProblem;
using gamedirtest::GameDirTest;
using platform::OpenStatus;

const WaitStep kNeverWaits = [] { ADD_FAILURE() << "waited for a file that was free"; };

// Holds path exclusively, as another node reading or writing it would.
struct Holder {
  platform::File file;
  explicit Holder(const std::string& path) {
    EXPECT_EQ(platform::StatusOf(
                  platform::OpenFile(path, platform::OpenMode::Read, platform::Share::Exclusive, file)),
              OpenStatus::Ok);
  }
};

using ConfigFileTest = GameDirTest;

struct ConfigCase {
  const char* what;
  std::string text;
  std::string bbsName;
  int32_t turnsPerDay;
  int32_t minutesPerPuzzle;
};

TEST_F(ConfigFileTest, ReadsSevenValuesInAnyLayoutAndKeepsTurnsAndMinutesInRange) {
  const std::vector<ConfigCase> cases = {
      {"one value per line", "\"Quorvel BBS\"\r\n\"\"\r\n0\r\n\"\"\r\n\"\"\r\n3\r\n5\r\n", "Quorvel BBS", 3,
       5},
      {"several per line", "\"Quorvel BBS\",\"\",0\r\n\"\",\"\",3,5\r\n", "Quorvel BBS", 3, 5},
      {"a quoted name with a comma", "\"Norte, Sur\"\r\n\"\"\r\n0\r\n\"\"\r\n\"\"\r\n2\r\n4\r\n",
       "Norte, Sur", 2, 4},
      {"unquoted texts, blanks and blank lines",
       "  El Foro  \r\n\r\nreservado\r\n 7 \r\nC:\r\n\r\nC:\\X\r\n 3\r\n 6 \r\n", "El Foro", 3, 6},
      {"turns 0 become 1, minutes 0 become 1", "\"B\",\"\",0,\"\",\"\",0,0\r\n", "B", 1, 1},
      {"negative turns become 1, minutes 15 become 9", "\"B\",\"\",0,\"\",\"\",-4,15\r\n", "B", 1, 9},
      {"a large minute count becomes 9", "\"B\",\"\",0,\"\",\"\",32767,2000000000\r\n", "B", 32767, 9},
      {"values after the seventh are not read", "\"B\",\"\",0,\"\",\"\",3,5,\"extra\",tres\r\n", "B", 3, 5},
  };
  for (const ConfigCase& c : cases) {
    Write("espqorv.cfg", c.text);
    const common::ConfigResult r = common::ReadConfig(files, kNeverWaits);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.reason();
    EXPECT_EQ(r->bbsName, c.bbsName) << c.what;
    EXPECT_EQ(r->turnsPerDay, c.turnsPerDay) << c.what;
    EXPECT_EQ(r->minutesPerPuzzle, c.minutesPerPuzzle) << c.what;
  }
}

TEST_F(ConfigFileTest, AnUnquotedCommaShiftsTheLaterValues) {
  // The rest of the name becomes value 2 and every later value moves on one place.
  Write("espqorv.cfg", "Norte, Sur\r\n\"\"\r\n0\r\n\"\"\r\n\"\"\r\n3\r\n5\r\n");
  const common::ConfigResult r = common::ReadConfig(files, kNeverWaits);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, ConfigProblem::BadNumber) << r.reason();  // value 6 is now the empty text
}

TEST_F(ConfigFileTest, KeepsTheBulletinCopyPaths) {
  Write("espqorv.cfg", "\"B\"\r\n\"r\"\r\n12\r\n\"C:\"\r\n\"/srv/bbs/espqq1.asc\"\r\n3\r\n5\r\n");
  const common::ConfigResult r = common::ReadConfig(files, kNeverWaits);
  ASSERT_TRUE(r.ok()) << r.reason();
  EXPECT_EQ(r->reserved3, 12);
  EXPECT_FALSE(common::HasExtraCopy(r->ansiCopyPath));
  EXPECT_TRUE(common::HasExtraCopy(r->asciiCopyPath));
  EXPECT_FALSE(common::HasExtraCopy(""));
}

TEST_F(ConfigFileTest, MissingShortOrMalformedFilesFailWithTheirReason) {
  common::ConfigResult r = common::ReadConfig(files, kNeverWaits);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, ConfigProblem::Missing);
  EXPECT_NE(r.reason().find(files.config), std::string::npos) << r.reason();

  struct Case {
    std::string text;
    ConfigProblem kind;
    int values;
    std::string_view inReason;
  };
  const std::vector<Case> cases = {
      {"", ConfigProblem::Short, 0, "tiene 0 valores"},
      {"\"B\"\r\n\"\"\r\n0\r\n\"\"\r\n\"\"\r\n3\r\n", ConfigProblem::Short, 6, "tiene 6 valores"},
      {"\"B\",\"\",0,\"\",\"\",tres,5\r\n", ConfigProblem::BadNumber, 7, "valor 6"},
      {"\"B\",\"\",0,\"\",\"\",40000,5\r\n", ConfigProblem::BadNumber, 7, "valor 6"},
      {"\"B\",\"\",0,\"\",\"\",3,5.5\r\n", ConfigProblem::BadNumber, 7, "valor 7"},
  };
  for (const Case& c : cases) {
    Write("espqorv.cfg", c.text);
    r = common::ReadConfig(files, kNeverWaits);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.failure().kind, c.kind) << c.text;
    EXPECT_EQ(r.failure().values, c.values) << c.text;
    EXPECT_NE(r.reason().find("espqorv.cfg"), std::string::npos) << r.reason();
    EXPECT_NE(r.reason().find(c.inReason), std::string::npos) << r.reason();
  }
}

TEST_F(ConfigFileTest, IsFoundInTheProgramsDirectoryWhateverTheWorkingDirectory) {
  const common::GameFiles own = common::ProgramGameFiles();
  ASSERT_FALSE(own.dir.empty());
  if (std::filesystem::exists(own.config)) GTEST_SKIP() << own.config << " exists already";
  std::ofstream(own.config, std::ios::binary) << "\"Own BBS\",\"\",0,\"\",\"\",2,3\r\n";
  Write("espqorv.cfg", "\"Working Directory BBS\",\"\",0,\"\",\"\",4,4\r\n");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  const common::ConfigResult r = common::ReadConfig(common::ProgramGameFiles(), kNeverWaits);
  std::filesystem::current_path(before);
  std::filesystem::remove(own.config);
  ASSERT_TRUE(r.ok()) << r.reason();
  EXPECT_EQ(r->bbsName, "Own BBS");
}

TEST_F(ConfigFileTest, WaitsWhileAnotherProgramHoldsTheFile) {
  Write("espqorv.cfg", "\"B\",\"\",0,\"\",\"\",3,5\r\n");
  std::optional<Holder> holder(std::in_place, files.config);
  int steps = 0;
  const common::ConfigResult r = common::ReadConfig(files, [&] {
    if (++steps == 3) holder.reset();
  });
  EXPECT_TRUE(r.ok()) << r.reason();
  EXPECT_EQ(steps, 3);
}

// ---- WaitUnlocked ------------------------------------------------------------------------------

using WaitUnlockedTest = GameDirTest;

TEST_F(WaitUnlockedTest, ReturnsAtOnceForAFreeOrMissingFile) {
  const platform::Status<> free = WaitUnlocked(dir + "qqorv.sco", kNeverWaits);
  EXPECT_TRUE(free);
  EXPECT_EQ(free.reason(), "");
  Write("QQORV.SCO", "x");
  EXPECT_TRUE(WaitUnlocked(dir + "qqorv.sco", kNeverWaits));
  EXPECT_EQ(Contents("QQORV.SCO"), "x");  // looked at, never changed or created
  EXPECT_FALSE(Exists("qqorv.sco"));
}

TEST_F(WaitUnlockedTest, RetriesUntilTheHolderLetsGo) {
  Write("qqorv.sco", "x");
  for (platform::Share held : {platform::Share::Exclusive, platform::Share::Shared}) {
    std::optional<platform::File> holder(std::in_place);
    ASSERT_EQ(
        platform::StatusOf(platform::OpenFile(dir + "qqorv.sco", platform::OpenMode::Read, held, *holder)),
        OpenStatus::Ok);
    int steps = 0;
    EXPECT_TRUE(WaitUnlocked(dir + "qqorv.sco", [&] {
      if (++steps == 2) holder.reset();
    }));
    EXPECT_EQ(steps, 2);
  }
}

TEST_F(WaitUnlockedTest, GivesUpOnAFailureNoWaitCanCure) {
  // A regular file where a directory should be: the open can never succeed.
  Write("plain", "x");
  platform::File file;
  const platform::OpenResult opened = OpenUnlocked(dir + "plain/qqorv.sco", platform::OpenMode::Create,
                                                   platform::Share::Exclusive, file, kNeverWaits);
  const std::string& error = opened.reason();
  EXPECT_EQ(platform::StatusOf(opened), OpenStatus::Failed);
  EXPECT_NE(error.find("plain/qqorv.sco"), std::string::npos) << error;
}

TEST(SleepingStep, SleepsTheRetryTicksOnItsClock) {
  platform::DrivenClock clock({2026, 3, 1, 10, 0, 0, 0});
  const int32_t before = platform::Ticks(clock);
  SleepingStep(clock)();
  EXPECT_EQ(platform::Ticks(clock) - before, kUnlockRetryTicks);
}

// ---- The game's wait and its ending on a file it cannot use ------------------------------------

class KitFilesTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    f.Start();
  }
  kittest::KitFixture f;
};

TEST_F(KitFilesTest, TheGamesStepWaitsAFewMillisecondsOfRandomLengthAndShowsNothing) {
  f.conn->sent.clear();
  std::set<int64_t> lengths;
  for (int i = 0; i < 20; ++i) {
    const platform::LocalDateTime before = f.kit.bios->Now();
    game::KitWaitStep(f.kit)();
    const platform::LocalDateTime after = f.kit.bios->Now();
    const int64_t ms = (after.minute * 60'000 + after.second * 1000 + after.millisecond) -
                       (before.minute * 60'000 + before.second * 1000 + before.millisecond);
    EXPECT_GE(ms, doorkit::kRetryMinMs);
    EXPECT_LE(ms, doorkit::kRetryMaxMs);
    lengths.insert(ms);
  }
  EXPECT_GT(lengths.size(), 3u) << "nodes that found a file busy together would try again together";
  EXPECT_EQ(f.conn->sent, "");
}

TEST_F(KitFilesTest, ACallerWhoHangsUpDuringAWaitEndsTheSession) {
  Write("espqorv.cfg", "\"B\",\"\",0,\"\",\"\",3,5\r\n");
  Holder holder(files.config);
  const int32_t before = platform::Ticks(*f.kit.bios);
  int steps = 0;
  const WaitStep kit = game::KitWaitStep(f.kit);
  EXPECT_TRUE(kittest::EndsSession([&] {
    static_cast<void>(common::ReadConfig(files, [&] {
      if (++steps == 3) f.conn->lost = true;
      kit();
    }));
  }));
  EXPECT_EQ(steps, 3);
  // Ended within the wait it was lost in (plus the kit's short pause after the message).
  EXPECT_LT(platform::Ticks(*f.kit.bios) - before, 2 * kUnlockRetryTicks);
}

TEST_F(KitFilesTest, AFileFailureIsShownOnBothScreensAndEndsTheSession) {
  f.conn->sent.clear();
  f.conn->Type("x");
  EXPECT_TRUE(kittest::EndsSession(
      [&] { game::EndOnFileFailure(f.kit, "Falta el fichero /srv/quorvel/espqorv.cfg"); }));
  // The caller learns the file's name, not where the server keeps it.
  EXPECT_NE(f.conn->sent.find("Falta el fichero espqorv.cfg"), std::string::npos);
  EXPECT_EQ(f.conn->sent.find("/srv/quorvel"), std::string::npos);
  EXPECT_NE(f.conn->sent.find("Quorvel no puede usar sus ficheros:"), std::string::npos);
  EXPECT_NE(f.Row(12).find("Falta el fichero espqorv.cfg"), std::string::npos) << f.Row(12);
  EXPECT_TRUE(f.conn->closed);
}

}  // namespace
