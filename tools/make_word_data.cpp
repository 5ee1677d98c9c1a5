// make_word_data: builds the game's dictionary (qqorv.esp) and puzzle list (puzzle.esp) from the
// Spanish word lists that Debian packages. The same lists give the same bytes.
//
//   make_word_data [--headwords FILE] [--speller BASE] [--unmunch PROGRAM] [--corpus DIR] OUTDIR
//
// Defaults: /usr/share/dict/spanish (wspanish), /usr/share/hunspell/es_ES (.dic and .aff,
// hunspell-es), unmunch from PATH (hunspell-tools), /usr/share/games/fortunes/es (fortunes-es).
// A summary of what went where is printed on standard output.

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

#include "tools/word_data/dictionary_fill.h"
#include "tools/word_data/letter_ranges.h"
#include "tools/word_data/letters.h"
#include "tools/word_data/puzzle_pick.h"
#include "tools/word_data/sources.h"
#include "tools/word_data/spell_count.h"
#include "tools/word_data/word_rank.h"

namespace fs = std::filesystem;
using namespace worddata;

namespace {

struct Options {
  fs::path headwords = "/usr/share/dict/spanish";
  fs::path speller = "/usr/share/hunspell/es_ES";
  fs::path unmunch = "unmunch";
  fs::path corpus = "/usr/share/games/fortunes/es";
  fs::path out;
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> fs::path {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--headwords") {
      o.headwords = value();
    } else if (a == "--speller") {
      o.speller = value();
    } else if (a == "--unmunch") {
      o.unmunch = value();
    } else if (a == "--corpus") {
      o.corpus = value();
    } else if (!a.empty() && a[0] == '-') {
      throw std::runtime_error("unknown option " + a);
    } else if (o.out.empty()) {
      o.out = a;
    } else {
      throw std::runtime_error("one output directory only");
    }
  }
  if (o.out.empty()) {
    throw std::runtime_error(
        "usage: make_word_data [--headwords FILE] [--speller BASE] [--unmunch PROGRAM] [--corpus DIR] "
        "OUTDIR");
  }
  return o;
}

// Replaces path with the records, through a temporary file so that a failed run leaves the old
// file whole.
void WriteRecords(const fs::path& path, const std::vector<std::string>& records) {
  const fs::path temp = path.string() + ".new";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    for (const auto& r : records) f.write(r.data(), static_cast<std::streamsize>(r.size()));
    f.flush();
    if (!f) throw std::runtime_error("cannot write " + temp.string());
  }
  fs::rename(temp, path);
}

class WorkDir {
 public:
  WorkDir() {
    std::string pattern = (fs::temp_directory_path() / "make_word_data.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
  }
  ~WorkDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void PrintSummary(const std::vector<RankedWord>& ranked, const Dictionary& dict, const PuzzleList& puzzles) {
  std::cout << "candidate words: " << ranked.size() << "\n";
  std::cout << "letter  records        words  fillers\n";
  for (const auto& b : dict.blocks) {
    std::printf("%c       %5d-%-5d    %5d  %d\n", b.letter, b.firstRecord, b.lastRecord, b.words, b.fillers);
  }
  std::map<std::size_t, int> lengths;
  std::map<FormClass, int> classes;
  std::unordered_map<std::string, const RankedWord*> byRecord;
  for (const auto& w : ranked) byRecord.emplace(RecordOf(w.word), &w);
  int seen = 0;
  for (const auto& r : dict.records) {
    if (r.back() == '*') continue;
    ++lengths[RecordWord(r).size()];
    ++classes[byRecord.at(r)->form];
    if (byRecord.at(r)->corpus > 0) ++seen;
  }
  std::cout << "dictionary words seen in the text: " << seen << "\n";
  std::cout << "dictionary words by length:";
  for (const auto& [len, n] : lengths) std::cout << " " << len << ":" << n;
  std::cout << "\ndictionary words by form class:";
  for (const auto& [c, n] : classes) std::cout << " " << static_cast<int>(c) << ":" << n;
  auto counts = puzzles.counts;
  std::sort(counts.begin(), counts.end());
  std::cout << "\npuzzles: " << puzzles.records.size() << " records, " << puzzles.distinct << " distinct ("
            << puzzles.fromDictionary << " of them dictionary words), "
            << puzzles.records.size() - static_cast<std::size_t>(puzzles.distinct) << " repeats\n";
  std::cout << "candidates counted: " << puzzles.examined << ", under " << kMinimumSpellable << ": "
            << puzzles.rejected << "\n";
  std::cout << "spellable records per puzzle: min " << counts.front() << ", median "
            << counts[counts.size() / 2] << ", max " << counts.back() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = ParseOptions(argc, argv);
    const WorkDir work;
    const SpellerFiles speller{o.unmunch, o.speller.string() + ".dic", o.speller.string() + ".aff"};
    const auto entries = ExpandSpeller(speller, work.path());
    const auto prefixes = PrefixStrings(ReadLines(speller.aff));
    const auto ranked = RankWords(entries, prefixes, ReadLines(o.headwords), CorpusCounts(o.corpus));
    const Dictionary dict = FillDictionary(ranked);
    if (dict.records.size() != static_cast<std::size_t>(kDictionaryRecords)) {
      throw std::runtime_error("the dictionary came out with " + std::to_string(dict.records.size()) +
                               " records");
    }
    const PuzzleList puzzles = PickPuzzles(ranked, dict, BuildSpellIndex(dict.records));
    fs::create_directories(o.out);
    WriteRecords(o.out / "qqorv.esp", dict.records);
    WriteRecords(o.out / "puzzle.esp", puzzles.records);
    PrintSummary(ranked, dict, puzzles);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_word_data: " << e.what() << "\n";
    return 1;
  }
}
