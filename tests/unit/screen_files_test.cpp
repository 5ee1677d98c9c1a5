#include "doorkit/screen_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "doorkit/input.h"
#include "doorkit/platform/files.h"
#include "kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A driven clock that lets a test act once a wait has slept so long: keys that arrive in the
// middle of a pause, a lock released while the display waits for it.
class PacedClock final : public platform::BiosClock {
 public:
  explicit PacedClock(const platform::LocalDateTime& start) : inner(start) {}
  platform::LocalDateTime Now() override { return inner.Now(); }
  void Sleep(int ms) override {
    inner.AdvanceMs(ms);
    slept += ms;
    if (onSleep) onSleep(slept);
  }
  bool Driven() const override { return true; }

  platform::DrivenClock inner;
  int64_t slept = 0;  // milliseconds slept by the waits so far
  std::function<void(int64_t slept)> onSleep;
};

struct ScreenKit : kittest::KitFixture {
  PacedClock* paced = nullptr;
  std::vector<std::string> sends;  // every send to the caller, as it was made

  ScreenKit() {
    auto c = std::make_unique<PacedClock>(platform::LocalDateTime{2026, 12, 22, 12, 0, 0, 0});
    paced = c.get();
    clock = &c->inner;
    auto k = std::make_unique<kittest::ScriptConnection>();
    conn = k.get();
    auto s = std::make_unique<kittest::ScriptConsole>();
    console = s.get();
    doorkit::AttachPlatform(kit, std::move(c), std::move(k), std::move(s));
  }

  void Start() {
    KitFixture::Start();
    conn->onSend = [this](std::string_view bytes) {
      sends.emplace_back(bytes);
      if (afterSend) afterSend(sends.size(), bytes);
    };
  }

  // Types key into the caller's side when the display has made n sends.
  void TypeAfterSend(std::size_t n, std::string key) {
    afterSend = [n, key = std::move(key), this](std::size_t count, std::string_view) {
      if (count == n) conn->Type(key);
    };
  }
  // Types key into the caller's side once the waits have slept ms.
  void TypeAfterSleeping(int64_t ms, std::string key) {
    const int64_t at = paced->slept + ms;
    paced->onSleep = [at, key = std::move(key), this, done = false](int64_t slept) mutable {
      if (!done && slept >= at) {
        conn->Type(key);
        done = true;
      }
    };
  }

  int32_t Ticks() { return platform::Ticks(*kit.bios); }

  std::function<void(std::size_t count, std::string_view bytes)> afterSend;
};

class ScreenFiles : public ::testing::Test {
 protected:
  qvtest::TempDir temp_;
  std::string root = temp_.Path();

  std::string Write(std::string_view name, std::string_view contents) const {
    const std::string path = root + "/" + std::string(name);
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  static std::string Bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
  }

  // "linea 01" ... as the lines of a text file, each ended by CR LF.
  static std::string Line(int n) { return "linea " + std::string(n < 10 ? "0" : "") + std::to_string(n); }
  static std::string TextFile(int lines) {
    std::string s;
    for (int i = 1; i <= lines; ++i) s += Line(i) + "\r\n";
    return s;
  }
};

const std::string kCrLf = "\r\n";
const std::string kHeaderStopPause = "\fPress S to Stop or P to Pause\r\n\r\n";
const std::string kHeaderPause = "\fPress P to Pause\r\n\r\n";
const std::string kNotFound = "\r\n\r\nData file not found.\r\n\r\n";

TEST_F(ScreenFiles, FilesGoOutInTwelveBytePiecesExactlyAsStored) {
  // The sizes cross the reader's 16 KB blocks; the bytes include NUL, Ctrl-Z and 0xFF, which a
  // screen file may hold and which must pass unchanged.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{12}, std::size_t{30}, std::size_t{2 * 16384 + 5}}) {
    ScreenKit f;
    f.Start();
    const std::string contents = Bytes(size, static_cast<unsigned>(size));
    const std::string path = Write("screen.ans", contents);
    doorkit::DisplayMode mode = doorkit::DisplayMode::File;
    std::string hot = "";
    doorkit::DisplayText(f.kit, path, mode, hot);
    std::string joined;
    for (std::size_t i = 0; i < f.sends.size(); ++i) {
      if (i + 1 < f.sends.size()) {
        EXPECT_EQ(f.sends[i].size(), 12u) << "size " << size << " piece " << i;
      }
      joined += f.sends[i];
    }
    EXPECT_EQ(f.sends.size(), (size + 11) / 12) << size;
    EXPECT_EQ(joined, contents) << size;
  }
}

TEST_F(ScreenFiles, TextsGoOutInTwelveCharacterPiecesWithoutLookingAtKeys) {
  struct Case {
    int16_t kind;       // ShowTextPaged's kind: 0 mode 1, 1 mode 2, 2 mode 3
    std::string typed;  // waiting before the display
    std::string answer;
    std::string left;  // the key still waiting afterwards
  } cases[] = {
      {0, "xb", "B", ""},   // mode 1 waits for a hot key; others are swallowed
      {1, "b", "AB", "b"},  // mode 2 returns at once and leaves the key alone
      {2, "s", "AB", "s"},  // mode 3 too: its stop key is never read during a text
  };
  for (const auto& c : cases) {
    ScreenKit f;
    f.Start();
    f.conn->Type(c.typed);
    std::string keys = "ab", answer;
    doorkit::ShowTextPaged(f.kit, "Elige A o B, por favor: ", keys, answer, c.kind);
    EXPECT_EQ(f.sends, (std::vector<std::string>{"Elige A o B,", " por favor: "})) << c.kind;
    EXPECT_EQ(answer, c.answer) << c.kind;
    EXPECT_EQ(doorkit::PollKey(f.kit), c.left) << c.kind;
  }
}

TEST_F(ScreenFiles, ReadsTheFileInLargeBlocksNotPerPiece) {
  std::ifstream probe("/proc/self/io");
  if (!probe) GTEST_SKIP() << "no /proc/self/io to count read calls";
  auto readCalls = [] {
    std::ifstream in("/proc/self/io");
    std::string key;
    long value = 0;
    while (in >> key >> value) {
      if (key == "syscr:") return value;
    }
    return -1L;
  };
  ScreenKit f;
  f.Start();
  const std::string path = Write("big.asc", Bytes(120000, 7));
  doorkit::DisplayMode mode = doorkit::DisplayMode::File;
  std::string hot;
  const long before = readCalls();
  doorkit::DisplayText(f.kit, path, mode, hot);
  const long calls = readCalls() - before;
  EXPECT_EQ(f.sends.size(), 10000u);
  EXPECT_LT(calls, 100) << "10000 pieces should take a handful of reads";
}

TEST_F(ScreenFiles, KeysDuringAFileDisplayActByMode) {
  struct Case {
    int16_t mode;
    std::string hot;
    std::string key;  // typed while the third piece goes out
    std::size_t pieces;
    std::string hotAfter;
  } cases[] = {
      {5, "ab", "a", 3, "A"},    // a hot key stops the display at the next piece
      {5, "ab", "x", 10, "AB"},  // any other key is read and ignored
      {4, "ab", "B", 3, "B"},    // a hot key pressed during mode 4 leaves no wait after the end
      {6, "", "s", 3, ""},       // the stop key
      {6, "a", "a", 10, "A"},    // modes 6 and 7 swallow every other key, hot keys too
      {7, "", "s", 10, ""},      // mode 7 has no stop key
  };
  for (const auto& c : cases) {
    ScreenKit f;
    f.Start();
    const std::string contents = Bytes(120, 3);
    const std::string path = Write("screen.ans", contents);
    const std::size_t header = c.mode >= 6 ? 1 : 0;
    f.TypeAfterSend(header + 3, c.key);
    auto mode = static_cast<doorkit::DisplayMode>(c.mode);
    std::string hot = c.hot;
    doorkit::DisplayText(f.kit, path, mode, hot);
    ASSERT_EQ(f.sends.size(), header + c.pieces) << c.mode << c.key;
    if (header != 0) {
      EXPECT_EQ(f.sends[0], c.mode == 6 ? kHeaderStopPause : kHeaderPause);
    }
    EXPECT_EQ(hot, c.hotAfter) << c.mode << c.key;
    EXPECT_EQ(mode, static_cast<doorkit::DisplayMode>(c.mode));
    EXPECT_EQ(doorkit::PollKey(f.kit), "") << "the key was read";
  }
}

TEST_F(ScreenFiles, ModeFourWaitsForAHotKeyAfterTheEnd) {
  ScreenKit f;
  f.Start();
  const std::string path = Write("screen.ans", "Pulsa A.");
  f.TypeAfterSleeping(5000, "xa");
  doorkit::DisplayMode mode = doorkit::DisplayMode::FileWaitKey;
  std::string hot = "qa";
  doorkit::DisplayText(f.kit, path, mode, hot);
  EXPECT_EQ(hot, "A");
  EXPECT_GE(f.paced->slept, 5000);
  EXPECT_EQ(f.conn->sent, "Pulsa A.");
}

TEST_F(ScreenFiles, PauseModeZeroRunsFilesThroughButTheHotKeyWaitStillReadsKeys) {
  const std::string contents = Bytes(60, 9);
  {
    ScreenKit f;
    f.Start();
    f.kit.pauseMode = doorkit::PauseMode::RunThrough;
    f.conn->Type("a");
    doorkit::DisplayMode mode = doorkit::DisplayMode::File;
    std::string hot = "a";
    doorkit::DisplayText(f.kit, Write("s.ans", contents), mode, hot);
    EXPECT_EQ(f.conn->sent, contents);
    EXPECT_EQ(hot, "A");  // no key was taken as a hot key
    EXPECT_EQ(doorkit::PollKey(f.kit), "a");
  }
  {
    ScreenKit f;
    f.Start();
    f.kit.pauseMode = doorkit::PauseMode::RunThrough;
    f.conn->Type("xb");
    doorkit::DisplayMode mode = doorkit::DisplayMode::FileWaitKey;
    std::string hot = "b";
    doorkit::DisplayText(f.kit, Write("s.ans", contents), mode, hot);
    EXPECT_EQ(f.conn->sent, contents);
    EXPECT_EQ(hot, "B");
  }
}

TEST_F(ScreenFiles, StopKeyEndsModeEightAfterTheCurrentLineAndModeNineSwallowsIt) {
  struct Case {
    int16_t mode;
    int linesShown;
    int16_t modeAfter;
    std::string header;
  } cases[] = {{8, 3, 6, kHeaderStopPause}, {9, 6, 7, kHeaderPause}};
  for (const auto& c : cases) {
    ScreenKit f;
    f.Start();
    const std::string path = Write("lista.txt", TextFile(6));
    f.TypeAfterSend(1 + 3, "s");  // while line 3 goes out
    auto mode = static_cast<doorkit::DisplayMode>(c.mode);
    std::string hot;
    doorkit::DisplayText(f.kit, path, mode, hot);
    std::string expected = c.header;
    for (int i = 1; i <= c.linesShown; ++i) expected += Line(i) + kCrLf;
    EXPECT_EQ(f.conn->sent, expected) << c.mode;
    EXPECT_EQ(mode, static_cast<doorkit::DisplayMode>(c.modeAfter)) << "the caller's mode variable changes";
  }
}

TEST_F(ScreenFiles, PauseKeyWaitsOptionTwoSecondsOrUntilAKeyThatIsDiscarded) {
  struct Case {
    int16_t mode;
    std::string typed;     // typed while line 2 goes out
    int64_t laterAfterMs;  // -1: nothing typed during the pause
    std::string later;     // typed that long into the pause
    int64_t minMs, maxMs;  // how long the pause slept
  } cases[] = {
      // 15 seconds counted in whole BIOS ticks div 18: the first one is already under way.
      {8, "p", -1, "", 13800, 15000},
      {9, "p", -1, "", 13800, 15000},
      // A key ends the pause and is discarded: this S does not stop the listing. (The driven
      // wait notices it at its next wake-up, within a second; a real one wakes on the key.)
      {8, "p", 3000, "s", 3000, 4100},
      // What was typed with the pause key is flushed before the pause: it does not end it.
      {8, "ps", -1, "", 13800, 15000},
  };
  for (const auto& c : cases) {
    ScreenKit f;
    f.options.pauseSeconds = 15;
    f.Start();
    const std::string path = Write("lista.txt", TextFile(5));
    f.TypeAfterSend(1 + 2, c.typed);
    if (c.laterAfterMs >= 0) f.TypeAfterSleeping(c.laterAfterMs, c.later);
    auto mode = static_cast<doorkit::DisplayMode>(c.mode);
    std::string hot;
    doorkit::DisplayText(f.kit, path, mode, hot);
    EXPECT_GE(f.paced->slept, c.minMs) << c.typed << c.later;
    EXPECT_LE(f.paced->slept, c.maxMs) << c.typed << c.later;
    EXPECT_EQ(f.conn->sent, (c.mode == 8 ? kHeaderStopPause : kHeaderPause) + TextFile(5))
        << c.typed << c.later;
    EXPECT_EQ(doorkit::PollKey(f.kit), "");
  }
}

TEST_F(ScreenFiles, MorePromptComesEveryScreenfulAndTakesYNOrEnter) {
  struct Case {
    int16_t screenLength;
    int lines;
    std::vector<int> promptBefore;  // the lines the prompt comes before
    std::vector<std::string> answers;
    std::vector<std::string> echoes;
    int lastLine;  // the last line shown
  } cases[] = {
      // Screen length 23: header and blank row, 20 lines, the prompt on row 23; afterwards the
      // line read at the prompt takes its row and 21 more scroll in before the next one.
      {23, 50, {21, 43}, {"y", "\r"}, {"Y", ""}, 50},
      {23, 50, {21, 43}, {"Y", "x\r"}, {"Y", ""}, 50},  // other keys are not answers
      {23, 50, {21}, {"n"}, {"N"}, 20},
      {23, 50, {21, 43}, {"\r", "N"}, {"", "N"}, 42},
      {10, 20, {8, 17}, {"y", "y"}, {"Y", "Y"}, 20},
  };
  for (const auto& c : cases) {
    ScreenKit f;
    f.options.lastTextRow = c.screenLength;
    f.Start();
    const std::string path = Write("lista.txt", TextFile(c.lines));
    std::size_t answered = 0;
    std::vector<std::string> topRows, lastRows;  // the local screen as each prompt goes out
    f.afterSend = [&](std::size_t, std::string_view bytes) {
      if (bytes != "More Y/n? ") return;
      topRows.push_back(f.Row(1).substr(0, 8));
      lastRows.push_back(f.Row(c.screenLength - 1).substr(0, 8));
      if (answered < c.answers.size()) f.conn->Type(c.answers[answered++]);
    };
    doorkit::DisplayMode mode = doorkit::DisplayMode::PagedStopPause;
    std::string hot;
    doorkit::DisplayText(f.kit, path, mode, hot);

    std::string expected = kHeaderStopPause;
    std::size_t prompt = 0;
    for (int i = 1; i <= c.lastLine || (prompt < c.promptBefore.size() && c.promptBefore[prompt] == i); ++i) {
      if (prompt < c.promptBefore.size() && c.promptBefore[prompt] == i) {
        expected += "More Y/n? " + c.echoes[prompt] + std::string(12, '\b');
        ++prompt;
      }
      if (i <= c.lastLine) expected += Line(i) + kCrLf;
    }
    EXPECT_EQ(f.conn->sent, expected) << c.screenLength << " " << c.answers[0];
    ASSERT_EQ(lastRows.size(), c.promptBefore.size());
    // Each prompt comes on a full screen whose lines were all unseen at the prompt before.
    EXPECT_EQ(lastRows[0], Line(c.promptBefore[0] - 1));
    if (c.promptBefore.size() > 1) {
      EXPECT_EQ(topRows[1], Line(c.promptBefore[0]));
      EXPECT_EQ(lastRows[1], Line(c.promptBefore[1] - 1));
    }
  }
}

TEST_F(ScreenFiles, TextFileLinesEndWithCrLfOrLfAndTheFileAtCtrlZ) {
  // A CR LF split by the reader's 16 KB blocks is still one line end.
  const std::string longLine(16383, 'x');
  struct Case {
    std::string contents;
    std::string shown;
  } cases[] = {
      {"uno\r\ndos\ntres", "uno\r\ndos\r\ntres\r\n"},
      {"uno\r\n\r\ndos\r\n", "uno\r\n\r\ndos\r\n"},
      {"uno\rdos\r\n", "uno\rdos\r\n"},  // a CR alone belongs to its line
      {"uno\r\ndos\x1aSAUCE00 rest of the record\r\n", "uno\r\ndos\r\n"},
      {"\x1a"
       "nada",
       ""},
      {longLine + "\r\nfin\r\n", longLine + "\r\nfin\r\n"},
  };
  for (const auto& c : cases) {
    ScreenKit f;
    f.options.lastTextRow = 25;  // no more prompts in the way
    f.Start();
    doorkit::DisplayMode mode = doorkit::DisplayMode::PagedPause;
    std::string hot;
    doorkit::DisplayText(f.kit, Write("t.txt", c.contents), mode, hot);
    EXPECT_EQ(f.conn->sent, kHeaderPause + c.shown) << c.contents.substr(0, 20);
  }
}

TEST_F(ScreenFiles, ShowScreenPicksTheFileByEmulationAndFindsNamesInAnyCase) {
  struct Case {
    std::string emulation;
    bool ans, asc;
    std::string shown;
  } cases[] = {
      {"0", true, true, "plain"},  {"1", true, true, "\x1b[1mcolour"}, {"2", true, true, "\x1b[1mcolour"},
      {"1", false, true, "plain"}, {"0", true, false, kNotFound},      {"1", false, false, kNotFound},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    fs::create_directory(root);
    if (c.ans) Write("espqq1.ans", "\x1b[1mcolour");
    if (c.asc) Write("espqq1.asc", "plain");
    ScreenKit f;
    f.texts.emulation = c.emulation;
    f.Start();
    std::string pressed = "old";
    doorkit::ShowScreen(f.kit, root + "/ESPQQ1", "a", pressed, 1);
    EXPECT_EQ(f.conn->sent, c.shown) << c.emulation << c.ans << c.asc;
    EXPECT_EQ(pressed, "A");
  }
}

TEST_F(ScreenFiles, ShowScreenWaitModeZeroWaitsForTheHotKey) {
  Write("top.asc", "Los diez mejores");
  ScreenKit f;
  f.texts.emulation = "0";
  f.Start();
  f.TypeAfterSleeping(2000, "a");
  std::string pressed;
  doorkit::ShowScreen(f.kit, root + "/top", "a", pressed, 0);
  EXPECT_EQ(pressed, "A");
  EXPECT_GE(f.paced->slept, 2000);
}

TEST_F(ScreenFiles, MissingFileShowsTextSixteenAndWaitsOptionFiveTicks) {
  const std::function<void(doorkit::DoorKit&, const std::string&)> calls[] = {
      [](doorkit::DoorKit& kit, const std::string& path) {
        doorkit::DisplayMode mode = doorkit::DisplayMode::File;
        std::string hot = "ab";
        doorkit::DisplayText(kit, path, mode, hot);
        EXPECT_EQ(hot, "AB");
      },
      [](doorkit::DoorKit& kit, const std::string& path) {
        doorkit::DisplayMode mode = doorkit::DisplayMode::PagedStopPause;
        std::string hot;
        doorkit::DisplayText(kit, path, mode, hot);
        EXPECT_EQ(mode, doorkit::DisplayMode::PagedStopPause);
      },
      [](doorkit::DoorKit& kit, const std::string& path) { doorkit::ShowFileRaw(kit, path, 1); },
      [](doorkit::DoorKit& kit, const std::string& path) {
        std::string pressed;
        doorkit::ShowScreen(kit, path, "a", pressed, 1);
      },
  };
  for (const auto& call : calls) {
    ScreenKit f;
    f.Start();
    const int32_t before = f.Ticks();
    call(f.kit, root + "/nada");
    EXPECT_EQ(f.conn->sent, kNotFound);
    EXPECT_EQ(f.Ticks() - before, 72);
  }
}

TEST_F(ScreenFiles, FilesAreReadUnderASharedLock) {
  const std::string path = Write("bulletin.ans", "boletin");
  // Another reader does not hold the display up.
  {
    ScreenKit f;
    f.Start();
    platform::File other;
    ASSERT_EQ(platform::StatusOf(
                  platform::OpenFile(path, platform::OpenMode::Read, platform::Share::Shared, other)),
              platform::OpenStatus::Ok);
    doorkit::DisplayMode mode = doorkit::DisplayMode::File;
    std::string hot;
    doorkit::DisplayText(f.kit, path, mode, hot);
    EXPECT_EQ(f.conn->sent, "boletin");
    EXPECT_EQ(f.paced->slept, 0);
  }
  // A writer holding it exclusively is waited for.
  {
    ScreenKit f;
    f.Start();
    platform::File writer;
    ASSERT_EQ(platform::StatusOf(platform::OpenFile(path, platform::OpenMode::ReadWrite,
                                                    platform::Share::Exclusive, writer)),
              platform::OpenStatus::Ok);
    f.paced->onSleep = [&writer](int64_t slept) {
      if (slept >= 4000) writer.Close();
    };
    doorkit::DisplayMode mode = doorkit::DisplayMode::File;
    std::string hot;
    doorkit::DisplayText(f.kit, path, mode, hot);
    EXPECT_EQ(f.conn->sent, "boletin");
    EXPECT_GE(f.paced->slept, 4000);
  }
}

}  // namespace
