#include "doorkit/platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/file_exists.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::File;
using platform::OpenMode;
using platform::OpenStatus;
using platform::Share;

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir : public ::testing::Test {
 protected:
  qvtest::TempDir temp_;
  std::string root = temp_.Path();

  std::string P(std::string_view relative) const { return root + "/" + std::string(relative); }

  void Write(std::string_view relative, std::string_view contents) const {
    fs::create_directories(fs::path(P(relative)).parent_path());
    std::ofstream(P(relative), std::ios::binary) << contents;
  }

  std::string Contents(std::string_view relative) const {
    std::ifstream in(P(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<std::string> Names(std::string_view relativeDir = "") const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(relativeDir.empty() ? root : P(relativeDir))) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// --- Finding names without regard to case -------------------------------------------------------

class FindExistingTest : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    Write("Game/ibbs.cfg", "cfg");
    Write("Game/door.sys", "lower");
    Write("Game/DOOR.SYS", "upper");
    Write("Game/Sub/qorv5.002", "league");
    Write("Game/\xa4u.txt", "enye");  // "ñu.txt" in code page 437
    fs::create_directories(P("Game/ibbsdir"));
  }
};

TEST_F(FindExistingTest, EveryComponentIsMatchedExactFirstThenByFoldingAsciiLetters) {
  struct Case {
    const char* asked;
    const char* found;  // nullptr: not found
    bool isFile;
  };
  const Case cases[] = {
      {"Game/ibbs.cfg", "Game/ibbs.cfg", true},
      {"GAME/IBBS.CFG", "Game/ibbs.cfg", true},
      {"gAmE/IbBs.CfG", "Game/ibbs.cfg", true},
      // Two names that differ only by case: the exact one wins, either way round.
      {"GAME/door.sys", "Game/door.sys", true},
      {"GAME/DOOR.SYS", "Game/DOOR.SYS", true},
      // Neither exact: the choice must not depend on the directory's order.
      {"GAME/Door.Sys", "Game/DOOR.SYS", true},
      {"GAME/SUB/QORV5.002", "Game/Sub/qorv5.002", true},
      {"game/sub/../IBBS.CFG", "Game/Sub/../ibbs.cfg", true},
      {"GAME/IBBSDIR", "Game/ibbsdir", false},
      {"GAME/IBBSDIR/", "Game/ibbsdir/", false},
      // Only "a"-"z" fold: "Ñ" (0xA5) is not "ñ" (0xA4).
      {"GAME/\xa5U.TXT", nullptr, false},
      {"GAME/\xa4U.TXT", "Game/\xa4u.txt", true},
      {"GAME/MISSING.TXT", nullptr, false},
      {"NOWHERE/IBBS.CFG", nullptr, false},
      {"GAME/IBBS.CFG/X", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::optional<std::string> found = platform::FindExisting(P(c.asked));
    if (c.found == nullptr) {
      EXPECT_FALSE(found.has_value()) << *found;
    } else {
      EXPECT_EQ(found, P(c.found));
    }
    EXPECT_EQ(platform::FileExists(P(c.asked)), c.isFile);
    EXPECT_EQ(FEXIST(P(c.asked)), c.isFile);
  }
  EXPECT_FALSE(platform::FindExisting("").has_value());
}

TEST_F(FindExistingTest, RelativePathsStartAtTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(P("Game"));
  const std::optional<std::string> sub = platform::FindExisting("SUB/QORV5.002");
  const std::optional<std::string> plain = platform::FindExisting("IBBS.CFG");
  const bool dotExists = platform::FileExists("./SUB/QORV5.002");
  const std::string forNew = platform::PathForNew("SUB/NEW.DAT");
  fs::current_path(before);

  EXPECT_EQ(sub, "Sub/qorv5.002");
  EXPECT_EQ(plain, "ibbs.cfg");
  EXPECT_TRUE(dotExists);
  EXPECT_EQ(forNew, "Sub/NEW.DAT");
}

TEST_F(FindExistingTest, PathForNewFindsTheDirectoryAndKeepsTheNameAsWritten) {
  EXPECT_EQ(platform::PathForNew(P("GAME/SUB/NewFile.TXT")), P("Game/Sub/NewFile.TXT"));
  EXPECT_EQ(platform::PathForNew(P("GAME/IBBS.CFG")), P("Game/IBBS.CFG"));
  EXPECT_EQ(platform::PathForNew(P("NOWHERE/X.TXT")), P("NOWHERE/X.TXT"));
  EXPECT_EQ(platform::PathForNew("X.TXT"), "X.TXT");
}

// --- Opening, reading and writing ----------------------------------------------------------------

TEST_F(FindExistingTest, OpenStatusesForWhatIsOnTheDisk) {
  struct Case {
    const char* path;
    OpenMode mode;
    OpenStatus status;
  };
  const Case cases[] = {
      {"GAME/IBBS.CFG", OpenMode::Read, OpenStatus::Ok},
      {"GAME/IBBS.CFG", OpenMode::ReadWrite, OpenStatus::Ok},
      {"GAME/MISSING.TXT", OpenMode::Read, OpenStatus::Missing},
      {"GAME/MISSING.TXT", OpenMode::ReadWrite, OpenStatus::Missing},
      {"NOWHERE/X.TXT", OpenMode::Read, OpenStatus::Missing},
      // Root ignores permissions, so a directory in the way stands for what no wait can cure.
      {"GAME/IBBSDIR", OpenMode::Read, OpenStatus::Failed},
      {"GAME/IBBSDIR", OpenMode::ReadWrite, OpenStatus::Failed},
      {"GAME/IBBSDIR", OpenMode::Create, OpenStatus::Failed},
      {"GAME/IBBS.CFG/X", OpenMode::Create, OpenStatus::Failed},
      {"NOWHERE/X.TXT", OpenMode::Create, OpenStatus::Failed},
      {"NOWHERE/X.TXT", OpenMode::Append, OpenStatus::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(static_cast<int>(c.mode)));
    File f;
    const platform::OpenResult opened = platform::OpenFile(P(c.path), c.mode, Share::Exclusive, f);
    const std::string& error = opened.reason();
    EXPECT_EQ(platform::StatusOf(opened), c.status);
    EXPECT_EQ(f.IsOpen(), c.status == OpenStatus::Ok);
    if (c.status != OpenStatus::Ok) {
      EXPECT_NE(error.find(": "), std::string::npos) << error;
    }
  }
  EXPECT_EQ(Contents("Game/ibbs.cfg"), "cfg");
  EXPECT_FALSE(fs::exists(P("NOWHERE")));
}

TEST_F(TempDir, CreateWritesReadsSeeksAndAppends) {
  File f;
  ASSERT_EQ(platform::StatusOf(platform::OpenFile(P("QQORV.LST"), OpenMode::Create, Share::Exclusive, f)),
            OpenStatus::Ok);
  ASSERT_TRUE(f.Write("07-15-2024\r\n"));
  EXPECT_EQ(f.Size(), 12);
  ASSERT_TRUE(f.Seek(3));
  std::string part;
  ASSERT_TRUE(f.Read(2, part));
  EXPECT_EQ(part, "15");
  ASSERT_TRUE(f.ReadAll(part));
  EXPECT_EQ(part, "-2024\r\n");
  ASSERT_TRUE(f.Read(5, part));
  EXPECT_EQ(part, "");  // at the end
  f.Close();

  // Found under another spelling; the name on the disk stays as created.
  ASSERT_EQ(platform::StatusOf(platform::OpenFile(P("qqorv.lst"), OpenMode::Append, Share::Exclusive, f)),
            OpenStatus::Ok);
  ASSERT_TRUE(f.Write("more"));
  f.Close();
  EXPECT_EQ(Names(), std::vector<std::string>{"QQORV.LST"});
  EXPECT_EQ(Contents("QQORV.LST"), "07-15-2024\r\nmore");

  ASSERT_EQ(platform::StatusOf(platform::OpenFile(P("Qqorv.Lst"), OpenMode::Create, Share::Exclusive, f)),
            OpenStatus::Ok);
  EXPECT_EQ(f.Size(), 0);
  f.Close();
  EXPECT_EQ(Contents("QQORV.LST"), "");
}

TEST_F(TempDir, ReadAllTakesTheWholeOfALargeFileAndHonoursItsLimit) {
  std::string big(700'000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  Write("qqorv.esp", big);

  File f;
  ASSERT_EQ(platform::StatusOf(platform::OpenFile(P("QQORV.ESP"), OpenMode::Read, Share::Shared, f)),
            OpenStatus::Ok);
  std::string all;
  ASSERT_TRUE(f.ReadAll(all));
  EXPECT_TRUE(all == big);
  ASSERT_TRUE(f.Seek(100));
  ASSERT_TRUE(f.ReadAll(all, 300'000));
  EXPECT_TRUE(all == big.substr(100, 300'000));
}

TEST_F(TempDir, MovedFileKeepsItsDescriptorAndLock) {
  Write("qqorv.sco", "x");
  File a;
  ASSERT_EQ(platform::StatusOf(platform::OpenFile(P("qqorv.sco"), OpenMode::Read, Share::Exclusive, a)),
            OpenStatus::Ok);
  File b = std::move(a);
  EXPECT_FALSE(a.IsOpen());
  EXPECT_TRUE(b.IsOpen());
  File other;
  EXPECT_EQ(platform::StatusOf(platform::OpenFile(P("qqorv.sco"), OpenMode::Read, Share::Shared, other)),
            OpenStatus::Busy);
  b = File();
  EXPECT_EQ(platform::StatusOf(platform::OpenFile(P("qqorv.sco"), OpenMode::Read, Share::Shared, other)),
            OpenStatus::Ok);
}

// --- Locks between processes ---------------------------------------------------------------------

// A child process that opens a file with a lock and holds it until told to close or killed.
struct LockHolder {
  pid_t pid = -1;
  int toChild = -1;
  int fromChild = -1;

  // True when the child holds the lock.
  bool Start(const std::string& path, OpenMode mode, Share share) {
    int down[2];
    int up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return false;
    pid = ::fork();
    if (pid == 0) {
      ::close(down[1]);
      ::close(up[0]);
      File f;
      const char ok =
          platform::StatusOf(platform::OpenFile(path, mode, share, f)) == OpenStatus::Ok ? 'y' : 'n';
      (void)!::write(up[1], &ok, 1);
      char c;
      (void)!::read(down[0], &c, 1);
      f.Close();
      (void)!::write(up[1], "c", 1);
      ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    toChild = down[1];
    fromChild = up[0];
    char ok = 0;
    return ::read(fromChild, &ok, 1) == 1 && ok == 'y';
  }
  void Release() {
    (void)!::write(toChild, "x", 1);
    char c;
    (void)!::read(fromChild, &c, 1);
  }
  void Kill() {
    ::kill(pid, SIGKILL);
    Reap();
  }
  void Reap() {
    if (pid > 0) {
      ::close(toChild);
      ::waitpid(pid, nullptr, 0);
      ::close(fromChild);
      pid = -1;
    }
  }
  ~LockHolder() {
    if (pid > 0) Kill();
  }
};

OpenStatus TryOpen(const std::string& path, OpenMode mode, Share share) {
  File f;
  return platform::StatusOf(platform::OpenFile(path, mode, share, f));
}

TEST_F(TempDir, AnExclusiveHolderRefusesEveryOtherOpenUntilItCloses) {
  Write("qqorv.sco", "scores");
  LockHolder child;
  ASSERT_TRUE(child.Start(P("qqorv.sco"), OpenMode::ReadWrite, Share::Exclusive));

  EXPECT_EQ(TryOpen(P("QQORV.SCO"), OpenMode::Read, Share::Exclusive), OpenStatus::Busy);
  EXPECT_EQ(TryOpen(P("QQORV.SCO"), OpenMode::Read, Share::Shared), OpenStatus::Busy);
  EXPECT_EQ(TryOpen(P("QQORV.SCO"), OpenMode::Append, Share::Exclusive), OpenStatus::Busy);
  EXPECT_EQ(TryOpen(P("QQORV.SCO"), OpenMode::Create, Share::Exclusive), OpenStatus::Busy);
  EXPECT_EQ(Contents("qqorv.sco"), "scores");

  child.Release();
  EXPECT_EQ(TryOpen(P("QQORV.SCO"), OpenMode::Read, Share::Exclusive), OpenStatus::Ok);
  child.Reap();
}

TEST_F(TempDir, TheLockGoesWhenTheHolderDies) {
  Write("qqorv.sco", "scores");
  LockHolder child;
  ASSERT_TRUE(child.Start(P("qqorv.sco"), OpenMode::Read, Share::Exclusive));
  EXPECT_EQ(TryOpen(P("qqorv.sco"), OpenMode::Read, Share::Exclusive), OpenStatus::Busy);
  child.Kill();
  EXPECT_EQ(TryOpen(P("qqorv.sco"), OpenMode::Read, Share::Exclusive), OpenStatus::Ok);
}

TEST_F(TempDir, SharedHoldersAdmitEachOtherButNoWriterEmptiesTheFileUnderThem) {
  Write("qqorv.esp", "dictionary");
  LockHolder reader;
  ASSERT_TRUE(reader.Start(P("qqorv.esp"), OpenMode::Read, Share::Shared));

  EXPECT_EQ(TryOpen(P("QQORV.ESP"), OpenMode::Read, Share::Shared), OpenStatus::Ok);
  EXPECT_EQ(TryOpen(P("QQORV.ESP"), OpenMode::Read, Share::Exclusive), OpenStatus::Busy);
  EXPECT_EQ(TryOpen(P("QQORV.ESP"), OpenMode::Create, Share::Exclusive), OpenStatus::Busy);
  EXPECT_EQ(TryOpen(P("QQORV.ESP"), OpenMode::Create, Share::Shared), OpenStatus::Busy);
  EXPECT_EQ(Contents("qqorv.esp"), "dictionary");
  reader.Release();
  reader.Reap();
}

// --- Replacing a file whole ----------------------------------------------------------------------

TEST_F(TempDir, ReplaceFileReplacesWholeAndKeepsTheExistingName) {
  Write("QQORV.SCO", std::string(5000, 'o'));
  ::chmod(P("QQORV.SCO").c_str(), 0640);

  platform::Status<> replaced = platform::ReplaceFile(P("qqorv.sco"), "new\r\n");
  ASSERT_TRUE(replaced) << replaced.reason();
  EXPECT_EQ(Names(), std::vector<std::string>{"QQORV.SCO"});
  EXPECT_EQ(Contents("QQORV.SCO"), "new\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(P("QQORV.SCO").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A missing file is created with the name as written, in the directory found by any spelling.
  fs::create_directories(P("ibbs"));
  replaced = platform::ReplaceFile(P("IBBS/Lasthigh.Net"), "");
  ASSERT_TRUE(replaced) << replaced.reason();
  EXPECT_EQ(Names("ibbs"), std::vector<std::string>{"Lasthigh.Net"});
  EXPECT_EQ(Contents("ibbs/Lasthigh.Net"), "");
}

TEST_F(TempDir, AFailedReplacementLeavesNothingBehind) {
  fs::create_directories(P("ESPQQ1.ANS"));
  platform::Status<> replaced = platform::ReplaceFile(P("espqq1.ans"), "bulletin");
  EXPECT_FALSE(replaced);
  EXPECT_NE(replaced.reason().find("ESPQQ1.ANS"), std::string::npos) << replaced.reason();
  EXPECT_EQ(Names(), std::vector<std::string>{"ESPQQ1.ANS"});

  replaced = platform::ReplaceFile(P("NOWHERE/ESPQQ1.ASC"), "bulletin");
  EXPECT_FALSE(replaced);
  EXPECT_FALSE(replaced.reason().empty());
  EXPECT_EQ(Names(), std::vector<std::string>{"ESPQQ1.ANS"});
}

TEST_F(TempDir, LargeWritesKeepTheirOrderAndAFailedOneFailsTheCommit) {
  const std::string path = P("qqorv.sco");
  Write("qqorv.sco", "old\r\n");
  {
    platform::Replacement r;
    ASSERT_TRUE(platform::BeginReplacement(path, r));
    std::string expect = "head ";
    ASSERT_TRUE(r.Write("head "));
    for (char c : {'a', 'b', 'c', 'd'}) {
      const std::string block(300'000, c);
      expect += block;
      ASSERT_TRUE(r.Write(block));
      if (c == 'a') {
        ASSERT_TRUE(r.Write("mid"));
        expect += "mid";
      }
    }
    ASSERT_TRUE(r.Write("tail"));
    expect += "tail";
    const platform::Status<> committed = r.Commit();
    ASSERT_TRUE(committed) << committed.reason();
    EXPECT_EQ(Contents("qqorv.sco"), expect);
  }
  // Dropped before its commit: nothing of it stays.
  {
    platform::Replacement r;
    ASSERT_TRUE(platform::BeginReplacement(path, r));
    for (char c : {'x', 'y', 'z'}) ASSERT_TRUE(r.Write(std::string(300'000, c)));
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"qqorv.sco"});
  EXPECT_EQ(Contents("qqorv.sco").size(), 5u + 4 * 300'000 + 3 + 4);

  // A file size limit makes a write fail: the commit says so and the old file stays.
  Write("qqorv.sco", "old\r\n");
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  small.rlim_cur = 400'000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool committed = true;
  std::string error;
  {
    platform::Replacement r;
    if (platform::BeginReplacement(path, r)) {
      for (char c : {'a', 'b', 'c'}) r.Write(std::string(300'000, c));
      const platform::Status<> commit = r.Commit();
      committed = commit.ok();
      error = commit.reason();
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(committed);
  EXPECT_NE(error.find(".qqorv.sco.tmp."), std::string::npos) << error;
  EXPECT_EQ(Contents("qqorv.sco"), "old\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"qqorv.sco"});
}

TEST_F(TempDir, AReplacementKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
  // Large enough that a kill often lands in the middle of writing the temporary file.
  const std::string a(300'000, 'a');
  const std::string b = std::string(200'000, 'b') + "\r\n";
  const std::string path = P("qqorv.sco");
  ASSERT_TRUE(platform::ReplaceFile(path, a));

  std::mt19937 random(20240715);
  std::uniform_int_distribution<int> delayUs(0, 3000);
  int sawA = 0;
  int sawB = 0;
  for (int round = 0; round < 200; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (bool even = true;; even = !even) static_cast<void>(platform::ReplaceFile(path, even ? b : a));
    }
    ::usleep(static_cast<useconds_t>(delayUs(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    const std::string now = Contents("qqorv.sco");
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    (now == a ? sawA : sawB)++;
    // The dead child's temporary file is the only other thing there can be, and the sweep takes
    // it.
    const std::vector<std::string> names = Names();
    for (const std::string& name : names) {
      if (name != "qqorv.sco") {
        EXPECT_EQ(name.rfind(".qqorv.sco.tmp.", 0), 0u) << name;
      }
    }
    EXPECT_EQ(platform::SweepDeadTemporaries(root), static_cast<int>(names.size()) - 1);
    ASSERT_EQ(Names(), std::vector<std::string>{"qqorv.sco"});
  }
  EXPECT_GT(sawA + sawB, 0);
}

TEST_F(TempDir, ATemporaryIsNewEachTimeAndNeverWrittenThroughWhatIsThere) {
  // Two replacements of one path at once get two files; neither is the one planted before them.
  Write("outside", "keep");
  ASSERT_EQ(::symlink(P("outside").c_str(), P((".x.tmp." + std::to_string(::getpid()))).c_str()), 0);
  platform::Replacement one, two;
  ASSERT_TRUE(platform::BeginReplacement(P("x"), one));
  ASSERT_TRUE(platform::BeginReplacement(P("x"), two));
  ASSERT_TRUE(one.Write("one"));
  ASSERT_TRUE(two.Write("two"));
  EXPECT_EQ(Names().size(), 4u);  // outside, the link and two temporaries
  ASSERT_TRUE(one.Commit());
  ASSERT_TRUE(two.Commit());
  EXPECT_EQ(Contents("x"), "two");
  EXPECT_EQ(Contents("outside"), "keep");
}

TEST_F(TempDir, TheSweepTakesOnlyTemporariesThatNobodyIsWriting) {
  const std::string pid = std::to_string(::getpid());
  // Dead: a lock nobody holds, and the older form of a process that is gone (a process id above
  // the kernel's largest).
  Write(".qqorv.sco.tmp.123.0123456789abcdef", "a");
  Write(".ESPQQ1.ASC.tmp.4194305", "b");
  // Alive: a replacement under way here, and the older form of a live process (this one).
  platform::Replacement running;
  ASSERT_TRUE(platform::BeginReplacement(P("qqorv.lst"), running));
  Write(".ESPQQ1.ANS.tmp." + pid, "c");
  // Not temporaries, or not ours to take: other names, a directory, a link by such a name.
  Write("qqorv.sco", "d");
  Write(".qqorv.sco.tmp.", "e");
  Write(".qqorv.sco.tmp.12.NOTHEX", "f");
  Write("notes.tmp.5", "g");
  fs::create_directories(P(".dir.tmp.77"));
  ASSERT_EQ(::symlink(P("qqorv.sco").c_str(), P(".link.tmp.88").c_str()), 0);
  const std::vector<std::string> before = Names();

  EXPECT_EQ(platform::SweepDeadTemporaries(root), 2);
  std::vector<std::string> expected;
  for (const std::string& name : before) {
    if (name != ".qqorv.sco.tmp.123.0123456789abcdef" && name != ".ESPQQ1.ASC.tmp.4194305")
      expected.push_back(name);
  }
  EXPECT_EQ(Names(), expected);
  EXPECT_TRUE(running.Write("date"));
  EXPECT_TRUE(running.Commit());
  EXPECT_EQ(Contents("qqorv.lst"), "date");
}

// --- The program's directory ---------------------------------------------------------------------

TEST(ProgramDir, IsTheAbsoluteDirectoryOfThisTestProgram) {
  const std::string dir = platform::ProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(platform::FileExists(dir + "test_platform_files"));
}

}  // namespace
