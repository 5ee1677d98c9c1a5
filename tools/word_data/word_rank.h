// Which words are the commonest: the order in which the dictionary's ranges are filled and
// puzzles are chosen.
//
// The order, first key first:
//  1. how often the word occurs in a body of Spanish text (more first);
//  2. its form class (below), plainer first;
//  3. how often the forms of its lemma occur in that text, together (more first): an unseen
//     form of a well-used verb or noun before an unseen form of a rare one;
//  4. how many speller entries make the same form ("casas": casa and casar), more first: words
//     with more meanings are the more frequent;
//  5. length, shorter first: the shorter words of a language are its commoner ones;
//  6. a fixed hash of the word, then Spanish alphabetical order, so that a cut through words that
//     tie on everything above falls evenly across the alphabet.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tools/word_data/sources.h"

namespace worddata {

enum class FormClass : int {
  kHeadword = 0,      // a headword of both lists, or a speller entry's own word that the headword list has
  kInflection = 1,    // a plain inflection (plural, gender, tense) of such a headword
  kSpellerOnly = 2,   // an entry's word or plain inflection that only the speller knows
  kRareVerbForm = 3,  // a vosotros or voseo form, a -se or future subjunctive, a form with clitics
  kPrefixed = 4,      // a prefix (re-, des-, anti-...) added to another form of the entry
  kHeadwordOnly = 5,  // a headword that the speller does not accept
};

struct RankedWord {
  std::string word;  // game letters, lower case
  int corpus = 0;
  FormClass form = FormClass::kHeadwordOnly;
  int lemmaCorpus = 0;
  int homographs = 0;
};

// The class of every playable form of one entry, keyed by the folded form. prefixes are the affix
// file's prefix strings; headwords the folded headword list.
std::unordered_map<std::string, FormClass> ClassifyEntry(const SpellerEntry& entry,
                                                         const std::vector<std::string>& prefixes,
                                                         const std::unordered_set<std::string>& headwords);

// Every playable word of both lists, commonest first (a total order: the same lists give the same
// order). headwordLines are the UTF-8 lines of the headword list.
std::vector<RankedWord> RankWords(const std::vector<SpellerEntry>& entries,
                                  const std::vector<std::string>& prefixes,
                                  const std::vector<std::string>& headwordLines,
                                  const std::unordered_map<std::string, int>& corpus);

// Whether a comes before b in the order above.
bool RanksBefore(const RankedWord& a, const RankedWord& b);

}  // namespace worddata
