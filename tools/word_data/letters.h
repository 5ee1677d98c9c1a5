// The game's letters as the word-data tool handles them. A word is held in lower case, "a"-"z" and
// "ñ" as its code page 437 byte (164); records hold the same word upper-cased ("a"-"z" only) and
// blank-padded, which is the form the game compares after its own upper-casing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace worddata {

inline constexpr char kEnye = '\xA4';  // ñ in code page 437

// The game form of one word of a UTF-8 word list: accents folded (á é í ó ú ü to a e i o u), ñ kept.
// None when the word holds any other character, a capital letter included (proper nouns and
// acronyms), so that only plain lower-case Spanish words pass.
std::optional<std::string> FoldLetters(std::string_view utf8);

// Whether a folded word can be in the dictionary: 2 to 8 letters (one letter can never be typed,
// nine cannot fit a record) and a vowel (a word without one is an abbreviation: "km", "cfr").
bool Playable(std::string_view word);

// A letter's place in Spanish alphabetical order, "ñ" between "n" and "o" (0 to 26); either case of
// "a"-"z" is accepted. -1 for any other byte.
int LetterOrder(char c);

// Spanish alphabetical order of two words; a total order on words of letters.
bool SpanishBefore(std::string_view a, std::string_view b);

// The row of the dictionary's range table for a word's first letter ("n" and "ñ" share one).
// -1 when c is not a letter.
int RowOf(char c);

// The 8-byte record of a word: "a"-"z" upper-cased, "ñ" as it is, blanks to the right.
std::string RecordOf(std::string_view word);

// A record's word: the record without its trailing blanks.
std::string_view RecordWord(std::string_view record);

}  // namespace worddata
