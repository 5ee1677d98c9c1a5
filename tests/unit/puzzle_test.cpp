// The dictionary count, the lookup and the pick on small word files written into a temporary
// directory in the game's 8-byte record format.
#include "game/puzzle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "doorkit/platform/cp437.h"
#include "kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using game::DataProblem;

// A record that no puzzle can spell and no caller can type: it fills every place a test leaves
// open, where a blank record would count as spellable from any puzzle.
constexpr std::string_view kFiller = "*";

std::string Record(std::string_view word) {
  std::string r(word);
  r.resize(game::kRecordBytes, ' ');
  return r;
}

void WriteRecords(const fs::path& path, int32_t count, const std::map<int32_t, std::string>& words,
                  std::string_view filler = kFiller) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(count) * game::kRecordBytes);
  for (int32_t n = 1; n <= count; ++n) {
    const auto it = words.find(n);
    bytes += Record(it == words.end() ? filler : std::string_view(it->second));
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Cp(std::string_view s) { return std::string(s); }

class WordFiles : public ::testing::Test {
 protected:
  using DataResult = game::DataResult;

  void SetUp() override {
    dir_ = temp_.Path();
    files_.puzzlePath = (dir_ / "puzzle.esp").string();
    files_.dictionaryPath = (dir_ / "qqorv.esp").string();
  }

  void Dictionary(const std::map<int32_t, std::string>& words, int32_t count = common::kDictionaryRecords) {
    WriteRecords(files_.dictionaryPath, count, words);
  }

  int32_t Count(std::string_view letters, DataResult* result = nullptr) {
    platform::File file;
    EXPECT_EQ(platform::StatusOf(platform::OpenFile(files_.dictionaryPath, platform::OpenMode::Read,
                                                    platform::Share::Shared, file)),
              platform::OpenStatus::Ok);
    int32_t count = -1;
    const game::DataResult r = game::CountPossibleWords(file, files_.dictionaryPath, letters, count);
    if (result) *result = r;
    return count;
  }

  qvtest::TempDir temp_;
  fs::path dir_;
  game::PuzzleFiles files_;
};

// ---- CanForm ------------------------------------------------------------------------------

TEST(CanForm, UsesEachPoolLetterOnceAndNamesTheFirstMissing) {
  struct Case {
    std::string word, letters;
    std::optional<char> missing;
  };
  const std::vector<Case> cases = {
      {"EE", "ABCDEEFG", std::nullopt},    // two E in the pool: two E in the word
      {"EEE", "ABCDEEFG", 'E'},            // not three
      {"DEED", "ABCDEFGH", 'E'},           // the second E of the word is the one the pool lacks
      {"GAFE", "ABCDEFGH", std::nullopt},  // order and position do not matter
      {"HOLA", "ABCDEFGH", 'O'},
      {"ABCDEFGH", "HGFEDCBA", std::nullopt},  // an anagram uses the whole pool
      {"", "ABCDEFGH", std::nullopt},
      {Cp("NIñA"_cp), Cp("ñINAXYZW"_cp), std::nullopt},
      {Cp("NIñO"_cp), Cp("ñINAXYZW"_cp), 'O'},
      {Cp("ñU"_cp), "NUXYZWVT", static_cast<char>(game::kEnye)},  // N does not stand in for ñ
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::CanForm(c.word, c.letters), c.missing) << c.word << " from " << c.letters;
  }
}

// ---- ComplexityOf -------------------------------------------------------------------------

TEST(ComplexityOf, ThresholdsAndTexts) {
  struct Case {
    int32_t count;
    game::Complexity level;
    std::string_view text;
  };
  const Case cases[] = {
      {40, game::Complexity::Hard, "Difícil"_cp},   {50, game::Complexity::Hard, "Difícil"_cp},
      {51, game::Complexity::Moderate, "Moderado"}, {99, game::Complexity::Moderate, "Moderado"},
      {100, game::Complexity::Normal, "Normal"},    {199, game::Complexity::Normal, "Normal"},
      {200, game::Complexity::Easy, "Fácil"_cp},    {60134, game::Complexity::Easy, "Fácil"_cp},
  };
  for (const Case& c : cases) {
    const game::ComplexityLevel got = game::ComplexityOf(c.count);
    EXPECT_EQ(got.level, c.level) << c.count;
    EXPECT_EQ(got.text, c.text) << c.count;
  }
}

// ---- the count ----------------------------------------------------------------------------

TEST_F(WordFiles, CountScansTheRowsOfThePuzzlesLetters) {
  const std::map<int32_t, std::string> repeated = {{21500, "E"}, {21501, "EE"}, {21502, "EEE"}};
  // Row 14 holds an N word, an ñ word and a record that any A and B spell: whether the row is
  // scanned shows in the count even when the puzzle has neither N nor ñ.
  const std::map<int32_t, std::string> rowN = {{39500, "NA"}, {39501, Cp("ñA"_cp)}, {39502, "AB"}};
  struct Case {
    const char* name;
    std::map<int32_t, std::string> words;
    std::string letters;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"two equal letters admit two, not three", repeated, "ABCDEEFG", 2},
      {"one letter admits one", repeated, "ABCDEFGH", 1},
      {"ñ without N scans row 14", rowN, Cp("ñABCDEFG"_cp), 2},
      {"N without ñ scans row 14", rowN, "NABCDEFG", 2},
      {"neither N nor ñ skips row 14", rowN, "ABCDEFGH", 0},
      {"N and ñ scan row 14 once", rowN, Cp("NñABCDEF"_cp), 3},
      {"a boundary record counts in both scanned rows", {{7742, "BA"}}, "ABCDEFGH", 2},
      {"a boundary record counts once when one row is scanned", {{7742, "A"}}, "ACDEFGHI", 1},
      {"the last row's last record", {{60109, "ZA"}}, "ZABCDEFG", 1},
      {"records and letters are upper-cased", {{100, "cab"}}, "abcdefgh", 1},
  };
  for (const Case& c : cases) {
    Dictionary(c.words);
    EXPECT_EQ(Count(c.letters), c.expected) << c.name;
  }
}

TEST_F(WordFiles, CountIgnoresRecordsPastTheTable) {
  WriteRecords(files_.dictionaryPath, common::kDictionaryRecords + 2,
               {{common::kDictionaryRecords + 1, "AB"}, {common::kDictionaryRecords + 2, "ZA"}});
  EXPECT_EQ(Count("ZABCDEFG"), 0);
}

TEST_F(WordFiles, CountOfAShortDictionaryIsAProblem) {
  Dictionary({{1, "AB"}}, common::kDictionaryRecords - 1);
  DataResult r;
  EXPECT_EQ(Count("ABCDEFGH", &r), 0);
  EXPECT_EQ(r.failure().kind, DataProblem::Short);
  EXPECT_EQ(r.failure().file, "qqorv.esp");
  EXPECT_NE(r.reason().find("60108 records"), std::string::npos) << r.reason();
}

TEST_F(WordFiles, CountSeesEveryIncrement) {
  Dictionary({{1, "AB"}, {2, "BA"}, {7742, "A"}, {60000, "ZZZZ"}});
  platform::File file;
  ASSERT_EQ(platform::StatusOf(platform::OpenFile(files_.dictionaryPath, platform::OpenMode::Read,
                                                  platform::Share::Shared, file)),
            platform::OpenStatus::Ok);
  std::vector<int32_t> seen;
  int32_t count = 0;
  ASSERT_TRUE(game::CountPossibleWords(file, files_.dictionaryPath, "ABCDEFGH", count, [&](int32_t n) {
                seen.push_back(n);
              }).ok());
  EXPECT_EQ(count, 4);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4}));
}

// ---- LookUpWord -----------------------------------------------------------------------------

class LookUp : public WordFiles {
 protected:
  void SetUp() override {
    WordFiles::SetUp();
    WriteRecords(files_.dictionaryPath, common::kDictionaryRecords + 1,
                 {
                     {1, "abad"},  // the A row's first record, stored in lower case
                     {5, "1ABC"},  // a record no typed word can reach
                     {7741, "AZUL"},
                     {7742, "AZOR"},   // A|B boundary, an A word: the A row's last
                     {10816, "CERO"},  // a C word inside the B row only
                     {10817, "CAMA"},  // B|C boundary, a C word: the C row's first
                     {18819, "CUNA"},
                     {18820, "DADO"},  // C|D boundary, a D word: the D row's first
                     {18821, "CIMA"},  // a C word inside the D row only
                     {36000, "MESA"},
                     {39463, "MANO"},  // M|N boundary
                     {40000, Cp("ñAME"_cp)},
                     {40529, "NUBE"},                           // N|O boundary, the N row's last
                     {60109, "ZUMO"},                           // the Z row's last
                     {common::kDictionaryRecords + 1, "ZETA"},  // past the table
                 });
    f_.Start();
  }
  kittest::KitFixture f_;
};

TEST_F(LookUp, FindsWordsAtTheEndsOfTheirRowAndNothingOutside) {
  struct Case {
    std::string word;
    bool found;
  };
  const std::vector<Case> cases = {
      {"ABAD", true},
      {"AZUL", true},
      {"azor", true},
      {"CAMA", true},
      {"cuna", true},
      {"DADO", true},
      {"mesa", true},
      {"MANO", true},
      {Cp("ñame"_cp), true},
      {"NUBE", true},
      {"ZUMO", true},
      {"CERO", false},  // before the C row
      {"CIMA", false},  // after the C row
      {"ZETA", false},  // after the table
      {"1abc", false},  // a digit has no row
      {"-", false},
      {"", false},
      {Cp("ÑAME"_cp), false},  // Ñ (165) is not ñ (164): only a-z
                               // change case
      {"ABA", false},          // a prefix is not the word
      {"ABADESA", false},
      {"ABAD ", false},  // trailing blanks are trimmed from records, not from the
                         // typed word
  };
  for (const Case& c : cases) {
    game::DataResult problem;
    EXPECT_EQ(game::LookUpWord(f_.kit, files_, c.word, &problem), c.found) << c.word;
    EXPECT_TRUE(problem.ok()) << c.word << ": " << problem.reason();
  }
}

TEST_F(LookUp, MissingOrShortDictionaryIsReportedNotGuessed) {
  fs::resize_file(files_.dictionaryPath, static_cast<std::uintmax_t>(common::kDictionaryRecords - 1) * 8 + 5);
  game::DataResult problem;
  EXPECT_FALSE(game::LookUpWord(f_.kit, files_, "ABAD", &problem));
  EXPECT_EQ(problem.failure().kind, DataProblem::Short);

  fs::remove(files_.dictionaryPath);
  EXPECT_FALSE(game::LookUpWord(f_.kit, files_, "ABAD", &problem));
  EXPECT_EQ(problem.failure().kind, DataProblem::Missing);
  EXPECT_EQ(problem.failure().file, "qqorv.esp");
}

// ---- PickPuzzle -----------------------------------------------------------------------------

// Puzzle record n is "ABCD" followed by n - 1 in base 21 written with letters that have no
// dictionary words in these fixtures, so the picked word tells which record was drawn.
constexpr std::string_view kDigits = "EFGHIJKLMOPQRSTUVWXYZ";

std::string PuzzleFor(int32_t n) {
  std::string tail(4, ' ');
  int32_t v = n - 1;
  for (int i = 3; i >= 0; --i) {
    tail[static_cast<std::size_t>(i)] = kDigits[static_cast<std::size_t>(v % 21)];
    v /= 21;
  }
  return "ABCD" + tail;
}

int32_t RecordOf(std::string_view word) {
  int32_t v = 0;
  for (char c : word.substr(4)) v = v * 21 + static_cast<int32_t>(kDigits.find(c));
  return v + 1;
}

// Every arrangement of two, three or four of A, B, C, D: 60 words, in the A row.
std::map<int32_t, std::string> SixtyAbcdWords() {
  std::map<int32_t, std::string> words;
  int32_t at = 2;
  const std::string letters = "ABCD";
  for (std::size_t len = 2; len <= 4; ++len) {
    for (int mask = 0; mask < 16; ++mask) {
      if (__builtin_popcount(static_cast<unsigned>(mask)) != static_cast<int>(len)) continue;
      std::string w;
      for (std::size_t i = 0; i < 4; ++i)
        if (mask & (1 << i)) w += letters[i];
      std::sort(w.begin(), w.end());
      do words[at++] = w;
      while (std::next_permutation(w.begin(), w.end()));
    }
  }
  return words;
}

std::size_t Occurrences(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

class Pick : public WordFiles {
 protected:
  void SetUp() override {
    WordFiles::SetUp();
    f_.Start();
  }
  void NumberedPuzzles() {
    std::string bytes;
    for (int32_t n = 1; n <= common::kPuzzleRecords; ++n) bytes += PuzzleFor(n);
    std::ofstream(files_.puzzlePath, std::ios::binary) << bytes;
  }
  std::string Sent() const { return f_.conn->sent; }
  kittest::KitFixture f_;
  game::PuzzleState state_;
};

TEST_F(Pick, TheTimeOfDayChoosesTheRecord) {
  NumberedPuzzles();
  ASSERT_EQ(SixtyAbcdWords().size(), 60u);
  Dictionary(SixtyAbcdWords());
  // Records drawn by the first number after a reseed with these milliseconds of the day,
  // worked out apart from this program.
  struct Case {
    platform::LocalDateTime at;
    int32_t record;
  };
  const Case cases[] = {
      {{2026, 12, 22, 12, 0, 0, 0}, 6677},
      {{2026, 12, 22, 12, 0, 0, 1}, 11324},
      {{2026, 12, 23, 0, 0, 0, 0}, 25090},
      {{2026, 12, 23, 23, 59, 59, 999}, 10990},
  };
  for (const Case& c : cases) {
    for (int again = 0; again < 2; ++again) {  // a fresh game at the same moment picks the same
      kittest::KitFixture f(c.at);
      f.Start();
      game::PuzzleState state;
      ASSERT_TRUE(game::PickPuzzle(f.kit, files_, state).ok());
      EXPECT_EQ(RecordOf(state.puzzleWord), c.record);
      EXPECT_EQ(state.possibleCount, 60);
      EXPECT_EQ(state.level, game::Complexity::Moderate);
    }
  }
}

TEST(PuzzleRandom, DrawsCoverTheWholeListAndNeverLeaveIt) {
  game::PuzzleRandom random;
  int32_t lowest = common::kPuzzleRecords, highest = 1;
  for (int64_t ms = 0; ms < 2'000'000; ++ms) {
    game::PuzzleReseed(random, ms);
    const int32_t r = game::PuzzleRecordOf(game::PuzzleDraw(random), common::kPuzzleRecords);
    ASSERT_GE(r, 1);
    ASSERT_LE(r, common::kPuzzleRecords);
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
  }
  EXPECT_EQ(lowest, 1);
  EXPECT_EQ(highest, common::kPuzzleRecords);
  EXPECT_EQ(game::PuzzleRecordOf(1.0, common::kPuzzleRecords), common::kPuzzleRecords);
}

TEST_F(Pick, ShowsTheRunningCountThenTheCountAndTheLevel) {
  NumberedPuzzles();
  Dictionary(SixtyAbcdWords());
  ASSERT_TRUE(game::PickPuzzle(f_.kit, files_, state_).ok());

  EXPECT_EQ(f_.Row(21).substr(1, 37), "Preparando el puzle..por favor espere");
  const std::string row11 = f_.Row(11);
  EXPECT_EQ(row11.substr(1, 26), "Palabras posibles:  60    ");
  EXPECT_EQ(row11.substr(53, 13), "Complejidad: ");
  EXPECT_EQ(row11.substr(66, 8), "Moderado");
  struct Attr {
    int column;
    uint8_t attr;
  };
  for (const Attr a : {Attr{2, 0x0F}, Attr{21, 0x0B}, Attr{23, 0x0B}, Attr{27, 0x0F}, Attr{30, 0x4F},
                       Attr{49, 0x4F}, Attr{54, 0x0F}, Attr{67, 0x0B}}) {
    EXPECT_EQ(f_.kit.video.At(11, a.column).attr, a.attr) << "column " << a.column;
  }
  EXPECT_EQ(f_.kit.video.At(21, 2).attr, 0x0B);

  EXPECT_NE(f_.kit.video.At(11, 50).attr, 0x4F);

  // Every count from 1 to 60 went to the caller at row 11, column 21, then the final one again.
  const std::string sent = Sent();
  std::vector<int> shown;
  const std::string_view at = "\x1b[11;21H";
  for (std::size_t p = sent.find(at); p != std::string::npos; p = sent.find(at, p + 1)) {
    std::size_t q = p + at.size();
    while (sent.compare(q, 2, "\x1b[") == 0) q = sent.find('m', q) + 1;  // a colour change
    ASSERT_EQ(sent[q], ' ');
    shown.push_back(std::stoi(sent.substr(q + 1, 5)));
  }
  std::vector<int> expected;
  for (int n = 1; n <= 60; ++n) expected.push_back(n);
  expected.push_back(60);
  EXPECT_EQ(shown, expected);
}

TEST_F(Pick, FortyWordsAreAcceptedThirtyNineReplaced) {
  // 39 arrangements of A-D, and one more word that only a puzzle with E and F spells.
  std::map<int32_t, std::string> words;
  for (const auto& [n, w] : SixtyAbcdWords()) {
    if (n <= 40) words[n] = w;
  }
  ASSERT_EQ(words.size(), 39u);
  words[25300] = "FE";
  Dictionary(words);

  // At a fixed moment the first attempt draws `first`, the second carries on to `second`.
  game::PuzzleRandom random;
  game::PuzzleReseed(random, 12 * 3'600'000);
  const int32_t first = game::PuzzleRecordOf(game::PuzzleDraw(random), common::kPuzzleRecords);
  const int32_t second = game::PuzzleRecordOf(game::PuzzleDraw(random), common::kPuzzleRecords);
  ASSERT_NE(first, second);
  WriteRecords(files_.puzzlePath, common::kPuzzleRecords, {{second, "ABCDEFGH"}}, "ABCDWXYZ");

  ASSERT_TRUE(game::PickPuzzle(f_.kit, files_, state_).ok());
  EXPECT_EQ(state_.puzzleWord, "ABCDEFGH");
  EXPECT_EQ(state_.possibleCount, 40);
  EXPECT_EQ(state_.level, game::Complexity::Hard);
  EXPECT_EQ(Occurrences(Sent(), "Preparando el puzle"), 2u);  // the 39-word puzzle was drawn first
  EXPECT_EQ(f_.Row(11).substr(66, 7), Cp("Difícil"_cp));
}

TEST_F(Pick, GivesUpWhenNoPuzzleQualifies) {
  Dictionary(SixtyAbcdWords());
  WriteRecords(files_.puzzlePath, common::kPuzzleRecords, {}, "WXYZWXYZ");
  state_.puzzleWord = "OLDWORDS";
  const game::DataResult r = game::PickPuzzle(f_.kit, files_, state_);
  EXPECT_EQ(r.failure().kind, DataProblem::NoPuzzle);
  EXPECT_EQ(Occurrences(Sent(), "Preparando el puzle"), static_cast<std::size_t>(game::kMaxPickAttempts));
  EXPECT_TRUE(state_.puzzleWord.empty());
  EXPECT_EQ(state_.possibleCount, 0);
}

TEST_F(Pick, MissingOrShortFilesStopThePick) {
  struct Case {
    const char* name;
    int32_t puzzles;  // 0: no puzzle.esp
    int32_t words;    // 0: no qqorv.esp
    DataProblem kind;
    std::string file;
  };
  const Case cases[] = {
      {"no puzzle list", 0, common::kDictionaryRecords, DataProblem::Missing, "puzzle.esp"},
      {"short puzzle list", common::kPuzzleRecords - 1, common::kDictionaryRecords, DataProblem::Short,
       "puzzle.esp"},
      {"no dictionary", common::kPuzzleRecords, 0, DataProblem::Missing, "qqorv.esp"},
      {"short dictionary", common::kPuzzleRecords, common::kDictionaryRecords - 1, DataProblem::Short,
       "qqorv.esp"},
  };
  for (const Case& c : cases) {
    fs::remove(files_.puzzlePath);
    fs::remove(files_.dictionaryPath);
    if (c.puzzles > 0) WriteRecords(files_.puzzlePath, c.puzzles, {}, "ABCDEFGH");
    if (c.words > 0) Dictionary(SixtyAbcdWords(), c.words);
    f_.conn->sent.clear();
    game::PuzzleState state;
    const game::DataResult r = game::PickPuzzle(f_.kit, files_, state);
    EXPECT_EQ(r.failure().kind, c.kind) << c.name;
    EXPECT_EQ(r.failure().file, c.file) << c.name;
    EXPECT_FALSE(r.reason().empty()) << c.name;
    EXPECT_TRUE(state.puzzleWord.empty()) << c.name;
    // One attempt, not a loop: a broken file is not a puzzle with too few words.
    EXPECT_LE(Occurrences(Sent(), "Preparando el puzle"), 1u) << c.name;
  }
}

TEST_F(Pick, WaitsWhileAnotherProgramHoldsAFile) {
  NumberedPuzzles();
  Dictionary(SixtyAbcdWords());
  platform::File holder;
  ASSERT_EQ(platform::StatusOf(platform::OpenFile(files_.dictionaryPath, platform::OpenMode::Read,
                                                  platform::Share::Exclusive, holder)),
            platform::OpenStatus::Ok);
  int waits = 0;
  files_.busyWait = [&] {
    if (++waits == 3) holder.Close();
  };
  ASSERT_TRUE(game::PickPuzzle(f_.kit, files_, state_).ok());
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(state_.possibleCount, 60);
}

TEST_F(Pick, ProblemIsShownToBothSidesAndWaitsForAKey) {
  game::PuzzleState state;
  const game::DataResult r = game::PickPuzzle(f_.kit, files_, state);
  ASSERT_EQ(r.failure().kind, DataProblem::Missing);
  // A key typed ahead during the pick is dropped; the caller's key after the message counts.
  f_.conn->Type("x");
  bool keyed = false;
  f_.conn->onSend = [&](std::string_view bytes) {
    if (!keyed && bytes.find("volver al men") != std::string_view::npos) {
      keyed = true;
      f_.conn->Type("\r");
    }
  };
  game::ShowPuzzleProblem(f_.kit, r.failure());
  EXPECT_TRUE(keyed);
  EXPECT_TRUE(f_.conn->incoming.empty());
  EXPECT_NE(f_.Row(11).find("Lo lamento: falta el fichero puzzle.esp. Avise al sysop."), std::string::npos)
      << f_.Row(11);
  EXPECT_EQ(f_.Row(21).substr(1, 37), Cp(" Pulse una tecla para volver al menú "_cp));
  EXPECT_NE(f_.Row(25).find("puzzle.esp: missing"), std::string::npos) << f_.Row(25);
  EXPECT_NE(Sent().find("falta el fichero puzzle.esp"), std::string::npos);
}

}  // namespace
