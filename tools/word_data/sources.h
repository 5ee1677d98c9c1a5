// Reading the Spanish word lists that Debian packages: the headword list (wspanish), the speller's
// dictionary expanded into all its forms (hunspell-es through unmunch) and a body of Spanish text
// whose word counts rank the words (fortunes-es).
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace worddata {

// The lines of a text file, trailing blanks and carriage returns removed. Throws
// std::runtime_error when the file cannot be read.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

// One entry of the speller's dictionary with every form unmunch makes of it, in UTF-8: root is the
// entry's word without its flags; forms include the root. A form that unmunch leaves with flags
// of its own ("casilla/S|", a derived word) becomes an entry of its own, after the others.
struct SpellerEntry {
  std::string root;
  std::vector<std::string> forms;
};

struct SpellerFiles {
  std::filesystem::path unmunch;  // the program; a bare name is looked up in PATH
  std::filesystem::path dic;
  std::filesystem::path aff;
};

// Expands every entry of the dictionary, each kept apart from the next by a separator entry that
// no affix can change, so that each form is known to come from its entry. workDir receives the
// temporary files. Throws std::runtime_error when unmunch cannot be run or fails.
std::vector<SpellerEntry> ExpandSpeller(const SpellerFiles& files, const std::filesystem::path& workDir);

// The prefix strings of the affix file's PFX rules ("a", "an", "anti", "des", "re"...).
std::vector<std::string> PrefixStrings(const std::vector<std::string>& affLines);

// How often each word occurs in the *.fortunes files of dir, folded as the game's letters (words
// of other characters are not counted). Capitals are lowered first: a sentence's first word counts.
std::unordered_map<std::string, int> CorpusCounts(const std::filesystem::path& dir);

}  // namespace worddata
