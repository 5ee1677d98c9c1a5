// The shipped word data (data/qqorv.esp, data/puzzle.esp) and the tool that makes it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/word_data/dictionary_fill.h"
#include "tools/word_data/letter_ranges.h"
#include "tools/word_data/letters.h"
#include "tools/word_data/puzzle_shuffle.h"
#include "tools/word_data/spell_count.h"
#include "tools/word_data/word_rank.h"

namespace {

namespace fs = std::filesystem;
using namespace worddata;

std::string ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> Records(const std::string& bytes) {
  std::vector<std::string> records;
  for (std::size_t i = 0; i + kRecordSize <= bytes.size(); i += kRecordSize) {
    records.push_back(bytes.substr(i, kRecordSize));
  }
  return records;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || c == kEnye; }

// The game's count, the slow way it does it: every scanned range read record by record, each
// record tried against a pool of the puzzle's letters.
std::optional<char> CanForm(std::string_view word, std::string pool) {
  for (const char c : word) {
    const auto at = pool.find(c);
    if (at == std::string::npos) return c;
    pool.erase(at, 1);
  }
  return std::nullopt;
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

// The dictionary's words as the game compares them: trailing blanks removed, upper-cased.
std::vector<std::string> ComparedWords(const std::vector<std::string>& dict) {
  std::vector<std::string> words;
  for (const auto& record : dict) words.push_back(Upper(RecordWord(record)));
  return words;
}

int LiteralCount(const std::vector<std::string>& words, std::string_view puzzle) {
  const std::string letters = Upper(puzzle);
  int count = 0;
  for (const auto& row : kLetterRanges) {
    const bool scan = letters.find(row.letter) != std::string::npos ||
                      (row.letter == 'N' && letters.find(kEnye) != std::string::npos);
    if (!scan) continue;
    for (int r = row.first; r <= row.last; ++r) {
      if (!CanForm(words[static_cast<std::size_t>(r - 1)], letters)) ++count;
    }
  }
  return count;
}

// ---- the letters -------------------------------------------------------------------------------

TEST(WordLetters, SourceWordsFoldToGameLettersOrAreDropped) {
  struct Case {
    const char* utf8;
    std::optional<std::string> folded;
    bool playable;
  };
  const Case cases[] = {
      {"canción", "cancion", true},
      {"pingüino", "pinguino", true},
      {"año", "a\xA4o", true},              // ñ stays, as code page 437 byte 164
      {"murciélago", "murcielago", false},  // ten letters: no record holds it
      {"a", "a", false},                    // one letter: it can never be typed
      {"km", "km", false},                  // no vowel: an abbreviation
      {"Madrid", std::nullopt, false},      // a capital: a proper noun
      {"Ñandú", std::nullopt, false},
      {"ADSL", std::nullopt, false},
      {"garçon", std::nullopt, false},  // a letter that is not Spanish
      {"dàlia", std::nullopt, false},
      {"rock-and-roll", std::nullopt, false},
      {"etc.", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto folded = FoldLetters(c.utf8);
    EXPECT_EQ(folded, c.folded) << c.utf8;
    if (folded) {
      EXPECT_EQ(Playable(*folded), c.playable) << c.utf8;
    }
  }
}

TEST(WordLetters, SpanishOrderPutsEnyeBetweenNAndO) {
  EXPECT_TRUE(SpanishBefore("nube", "\xA4u"));
  EXPECT_TRUE(SpanishBefore("\xA4u", "oca"));
  EXPECT_TRUE(SpanishBefore("ano", "a\xA4o"));
  EXPECT_TRUE(SpanishBefore("a\xA4o", "apio"));
  EXPECT_TRUE(SpanishBefore("ama", "amar"));
  EXPECT_EQ(RowOf('n'), RowOf(kEnye));
  EXPECT_EQ(RowOf('o'), RowOf('n') + 1);
  EXPECT_EQ(RecordOf("a\xA4o"), "A\xA4O     ");
}

// ---- the ranking's form classes -------------------------------------------------------------------

TEST(WordRank, VerbFormsAreClassedByHowMuchTheyAreUsed) {
  const SpellerEntry amar{"amar", {"amar",  "ama",    "amas",   "amamos", "amáis", "amaste",   "amaron",
                                   "amado", "amados", "amando", "amara",  "amase", "amásemos", "amare",
                                   "amaré", "amares", "amad",   "amarlo", "amaos", "amás",     "desamar"}};
  const SpellerEntry golear{"golear",
                            {"golear", "golea", "goleando", "golead", "goleado", "goleados", "goleaos"}};
  const SpellerEntry capar{"capar", {"capar", "capando", "capas", "capaste"}};
  const SpellerEntry tela{"tela", {"tela", "telas"}};  // not a verb: "te" + "la" is no clitic
  const std::unordered_set<std::string> headwords = {"amar", "golear", "capar", "tela"};
  const std::vector<std::string> prefixes = {"des", "re"};

  struct Case {
    const SpellerEntry* entry;
    const char* form;
    FormClass expected;
  };
  const Case cases[] = {
      {&amar, "amar", FormClass::kHeadword},
      {&amar, "ama", FormClass::kInflection},
      {&amar, "amamos", FormClass::kInflection},
      {&amar, "amaste", FormClass::kInflection},  // "amas" + "te" is no clitic form
      {&amar, "amados", FormClass::kInflection},
      {&amar, "amara", FormClass::kInflection},
      {&amar, "amare", FormClass::kInflection},  // future subjunctive, but also amaré folded
      {&amar, "amares", FormClass::kRareVerbForm},
      {&amar, "amais", FormClass::kRareVerbForm},
      {&amar, "amase", FormClass::kRareVerbForm},
      {&amar, "amasemos", FormClass::kRareVerbForm},
      {&amar, "amad", FormClass::kRareVerbForm},
      {&amar, "amarlo", FormClass::kRareVerbForm},
      {&amar, "amaos", FormClass::kRareVerbForm},
      {&amar, "desamar", FormClass::kPrefixed},
      {&golear, "goleados", FormClass::kInflection},  // golead + os would be "goleaos"
      {&golear, "goleaos", FormClass::kRareVerbForm},
      {&capar, "capaste", FormClass::kInflection},
      {&tela, "tela", FormClass::kHeadword},
      {&tela, "telas", FormClass::kInflection},
  };
  for (const auto& c : cases) {
    const auto classes = ClassifyEntry(*c.entry, prefixes, headwords);
    ASSERT_TRUE(classes.contains(c.form)) << c.form;
    EXPECT_EQ(classes.at(c.form), c.expected) << c.form;
  }
  const SpellerEntry unknown{"cantar", {"cantar", "canta", "cantando"}};
  EXPECT_EQ(ClassifyEntry(unknown, prefixes, headwords).at("canta"), FormClass::kSpellerOnly);
  EXPECT_EQ(ClassifyEntry(unknown, prefixes, headwords).at("cantar"), FormClass::kSpellerOnly);
}

// ---- the fast count agrees with the game's count ----------------------------------------------------

// A dictionary of fillers with a few words where the count has its corners: a boundary record,
// the shared n/ñ row, repeated letters and a blank record.
std::vector<std::string> CornerDictionary() {
  std::vector<std::string> dict(kDictionaryRecords, FillerRecord('q'));
  auto put = [&](int record, std::string_view word) {
    dict[static_cast<std::size_t>(record - 1)] = RecordOf(word);
  };
  put(7742, "aba");  // A|B boundary
  put(7741, "ab");
  put(7743, "baba");
  put(39470, "\xA4u");  // ñu, in the N row
  put(39471, "no");
  put(21490, "ee");
  put(21491, "eee");
  put(53620, "te");   // T row
  put(50537, "ser");  // R|S boundary holding an S word
  put(59300, "");     // blank: every puzzle that scans X can spell it
  return dict;
}

TEST(SpellCount, MatchesTheRecordByRecordCountOnItsCorners) {
  const auto dict = CornerDictionary();
  const auto index = BuildSpellIndex(dict);
  struct Case {
    const char* puzzle;
    int expected;
  };
  const Case cases[] = {
      {"BABACORT", 1 + 2 + 1},             // ab; aba in both the A and the B row; baba (two B, two A)
      {"ACORTASE", 1 + 2},                 // no B, no second E: te; ser in both the R and the S row
      {"SERBRAAA", 2 + 2 + 1},             // ser twice, aba twice, ab; baba needs a second B
      {"\xA4UXXEEOT", 1 + 1 + 1 + 1},      // ñu scans the N row; ee, te, the blank in X; not eee
      {"N\xA4UOEEET", 1 + 1 + 1 + 1 + 1},  // the N row once though both n and ñ occur; ee and eee
      {"OOOOOOOO", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LiteralCount(ComparedWords(dict), c.puzzle), c.expected) << c.puzzle;
    EXPECT_EQ(CountSpellable(index, c.puzzle), c.expected) << c.puzzle;
  }
}

// ---- the shipped files -------------------------------------------------------------------------

class ShippedWordData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dict_ = new std::vector<std::string>(Records(ReadFile(fs::path(QV_DATA_DIR) / "qqorv.esp")));
    puzzles_ = new std::vector<std::string>(Records(ReadFile(fs::path(QV_DATA_DIR) / "puzzle.esp")));
  }
  static void TearDownTestSuite() {
    delete dict_;
    delete puzzles_;
  }
  static const std::vector<std::string>& dict() { return *dict_; }
  static const std::vector<std::string>& puzzles() { return *puzzles_; }

 private:
  static std::vector<std::string>* dict_;
  static std::vector<std::string>* puzzles_;
};
std::vector<std::string>* ShippedWordData::dict_ = nullptr;
std::vector<std::string>* ShippedWordData::puzzles_ = nullptr;

TEST_F(ShippedWordData, FilesHoldWholeRecordsOfTheFixedCounts) {
  EXPECT_EQ(fs::file_size(fs::path(QV_DATA_DIR) / "qqorv.esp"), kDictionaryRecords * kRecordSize);
  EXPECT_EQ(fs::file_size(fs::path(QV_DATA_DIR) / "puzzle.esp"), kPuzzleRecords * kRecordSize);
}

TEST_F(ShippedWordData, EveryDictionaryRecordIsAWordOrAFillerInsideItsLettersRange) {
  ASSERT_EQ(dict().size(), static_cast<std::size_t>(kDictionaryRecords));
  std::string previous;
  for (int r = 1; r <= kDictionaryRecords; ++r) {
    const std::string& record = dict()[static_cast<std::size_t>(r - 1)];
    const bool filler = record.back() == '*';
    const std::string_view word =
        filler ? std::string_view(record).substr(0, kRecordSize - 1) : RecordWord(record);
    ASSERT_GE(word.size(), 2u) << "record " << r;
    ASSERT_TRUE(std::all_of(word.begin(), word.end(), IsLetter)) << "record " << r << " '" << record << "'";
    ASSERT_TRUE(std::all_of(record.begin() + static_cast<long>(word.size()) + (filler ? 1 : 0), record.end(),
                            [](char c) { return c == ' '; }))
        << "record " << r;
    if (filler) {
      ASSERT_TRUE(std::all_of(word.begin(), word.end(), [&](char c) { return c == word[0]; }))
          << "record " << r;
    } else {
      // In Spanish alphabetical order through the whole file: no word twice, since a repeated word
      // would count twice toward a puzzle.
      ASSERT_TRUE(previous.empty() || SpanishBefore(previous, word)) << previous << " then " << word;
      previous = word;
    }
    const LetterRange& row = kLetterRanges[static_cast<std::size_t>(RowOf(word[0]))];
    ASSERT_TRUE(r >= row.first && r <= row.last) << "record " << r << " '" << record << "' outside its range";
  }
}

TEST_F(ShippedWordData, EveryRangeIsFilledWithItsOwnLetter) {
  for (std::size_t row = 0; row < kLetterRanges.size(); ++row) {
    const LetterRange& range = kLetterRanges[row];
    int words = 0;
    for (int r = range.first; r <= range.last; ++r) {
      const std::string& record = dict()[static_cast<std::size_t>(r - 1)];
      const int own = RowOf(record[0]);
      const bool boundary =
          (r == range.first && row > 0) || (r == range.last && row + 1 < kLetterRanges.size());
      if (own == static_cast<int>(row) && record.back() != '*') ++words;
      if (boundary) {
        EXPECT_TRUE(own == static_cast<int>(row) ||
                    own == static_cast<int>(r == range.first ? row - 1 : row + 1))
            << range.letter << " boundary record " << r;
      } else {
        EXPECT_EQ(own, static_cast<int>(row)) << range.letter << " record " << r;
      }
    }
    // Only X lacks words for its range; every other letter fills it with real words.
    if (range.letter != 'X') {
      EXPECT_GE(words, range.last - range.first - 1) << range.letter;
    }
  }
  EXPECT_EQ(RecordWord(dict()[7742 - 1])[0], 'A');  // a boundary record goes to the earlier letter
}

TEST_F(ShippedWordData, EveryPuzzleIsEightLettersAndQualifiesAtTheFirstPick) {
  ASSERT_EQ(puzzles().size(), static_cast<std::size_t>(kPuzzleRecords));
  const auto index = BuildSpellIndex(dict());
  std::unordered_set<std::string> distinct;
  std::vector<std::size_t> sample;
  int enyeOnly = 0;
  for (std::size_t i = 0; i < puzzles().size(); ++i) {
    const std::string& p = puzzles()[i];
    ASSERT_TRUE(std::all_of(p.begin(), p.end(), IsLetter)) << "puzzle " << i + 1 << " '" << p << "'";
    const int count = CountSpellable(index, p);
    ASSERT_GE(count, 40) << "puzzle " << i + 1 << " " << p;
    distinct.insert(p);
    const bool enye = p.find(kEnye) != std::string::npos;
    const bool both = enye && p.find('N') != std::string::npos;
    if (i % 97 == 0 || both || (enye && !both && enyeOnly++ % 5 == 0)) sample.push_back(i);
  }
  EXPECT_EQ(distinct.size(), puzzles().size()) << "a puzzle repeats";
  // The fast count against the record-by-record one, on a spread of puzzles and on those where
  // the shared n/ñ row is reached both ways.
  const auto words = ComparedWords(dict());
  for (const auto i : sample) {
    EXPECT_EQ(CountSpellable(index, puzzles()[i]), LiteralCount(words, puzzles()[i])) << puzzles()[i];
  }
}

TEST_F(ShippedWordData, NoPuzzleIsAWordAndTheDictionarysWordsAreHiddenInThem) {
  const std::unordered_set<std::string> records(dict().begin(), dict().end());
  std::unordered_set<std::string> eightLetterKeys;  // sorted letters of every eight-letter word
  for (const auto& r : dict()) {
    if (RecordWord(r).size() != kRecordSize || r.back() == '*') continue;
    std::string key = r;
    std::sort(key.begin(), key.end());
    eightLetterKeys.insert(key);
  }
  int hidden = 0;
  for (const auto& p : puzzles()) {
    EXPECT_FALSE(records.contains(p)) << p << " is a dictionary word";
    std::string key = p;
    std::sort(key.begin(), key.end());
    if (eightLetterKeys.contains(key)) ++hidden;
  }
  // Every puzzle made from a dictionary word still holds it (and a few more hold an anagram).
  EXPECT_GE(hidden, 19848);
}

TEST(PuzzleShuffle, TheSameRecordAlwaysGivesTheSameShuffleOfItsLetters) {
  const std::string record = "ESPA\xA4OLA";
  const std::string shuffled = ShuffledLetters(record, 0);
  EXPECT_EQ(shuffled, ShuffledLetters(record, 0));
  EXPECT_NE(shuffled, ShuffledLetters(record, 1));
  std::string a = record, b = shuffled;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

TEST(PuzzleShuffle, ShufflesAvoidKnownWordsAndEachOther) {
  const std::string word = "CANDELIO";
  std::vector<std::string> records = {word, word, "ROMANCES"};
  const std::unordered_set<std::string> avoid = {ShuffledLetters(word, 0), "ROMANCES", "MASCOREN"};
  ShufflePuzzles(records, avoid);
  EXPECT_EQ(records[0], ShuffledLetters(word, 1)) << "the first shuffle is a known word";
  EXPECT_EQ(records[1], ShuffledLetters(word, 2)) << "the second is the first record's";
  EXPECT_NE(records[2], "ROMANCES");
  EXPECT_FALSE(avoid.contains(records[2]));
  std::vector<std::string> alike = {"AAAAAAAA"};
  EXPECT_THROW(ShufflePuzzles(alike, {}), std::runtime_error);
}

// ---- the tool ----------------------------------------------------------------------------------

TEST(MakeWordData, RegeneratesTheShippedFilesByteForByte) {
  const qvtest::TempDir temp;
  const fs::path dir = temp.Path();
  const std::string command = std::string("'") + QV_MAKE_WORD_DATA + "' '" + dir.string() + "' > '" +
                              (dir / "summary").string() + "' 2>&1";
  const int rc = std::system(command.c_str());
  const std::string summary = ReadFile(dir / "summary");
  ASSERT_EQ(rc, 0) << summary;
  for (const char* name : {"qqorv.esp", "puzzle.esp"}) {
    const std::string made = ReadFile(dir / name);
    const std::string shipped = ReadFile(fs::path(QV_DATA_DIR) / name);
    EXPECT_EQ(made.size(), shipped.size()) << name;
    const auto diff = std::mismatch(made.begin(), made.end(), shipped.begin(), shipped.end());
    EXPECT_TRUE(diff.first == made.end() && diff.second == shipped.end())
        << name << " differs first in record " << (diff.first - made.begin()) / 8 + 1 << "\n"
        << summary;
  }
}

}  // namespace
