// Filling the dictionary's letter ranges with the commonest words of each letter.
//
// Each letter gets a block of records inside its range, in table order. A shared boundary record
// goes to the earlier letter when that letter has a word for it, otherwise to the later one. A
// letter with fewer words than its block ends its block with filler records. A block holds its
// words in Spanish alphabetical order, fillers last.
#pragma once

#include <string>
#include <vector>

#include "tools/word_data/word_rank.h"

namespace worddata {

// Seven times the letter and an asterisk ("XXXXXXX*"): no puzzle can spell it, so it never counts
// toward a puzzle's words, and no typed word can pass the game's letter check with it. A blank
// record would count for every puzzle; a repeated real word would count twice.
std::string FillerRecord(char letter);

struct LetterBlock {
  char letter;      // lower case; 'n' also holds the words beginning with ñ
  int firstRecord;  // from 1
  int lastRecord;
  int words;
  int fillers;
};

struct Dictionary {
  std::vector<std::string> records;  // 8-byte records, records[0] is record 1
  std::vector<LetterBlock> blocks;
};

// ranked: every candidate word, commonest first.
Dictionary FillDictionary(const std::vector<RankedWord>& ranked);

}  // namespace worddata
