#include "tools/word_data/letters.h"

#include <algorithm>

#include "tools/word_data/letter_ranges.h"

namespace worddata {

std::optional<std::string> FoldLetters(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b >= 'a' && b <= 'z') {
      out.push_back(static_cast<char>(b));
      continue;
    }
    // The accented lower-case letters of Spanish are all two-byte sequences C3 xx.
    if (b != 0xC3 || i + 1 >= utf8.size()) return std::nullopt;
    switch (static_cast<unsigned char>(utf8[++i])) {
      case 0xA1:
        out.push_back('a');
        break;  // á
      case 0xA9:
        out.push_back('e');
        break;  // é
      case 0xAD:
        out.push_back('i');
        break;  // í
      case 0xB3:
        out.push_back('o');
        break;  // ó
      case 0xBA:
        out.push_back('u');
        break;  // ú
      case 0xBC:
        out.push_back('u');
        break;  // ü
      case 0xB1:
        out.push_back(kEnye);
        break;  // ñ
      default:
        return std::nullopt;
    }
  }
  return out;
}

bool Playable(std::string_view word) {
  if (word.size() < 2 || word.size() > kRecordSize) return false;
  return word.find_first_of("aeiou") != std::string_view::npos;
}

int LetterOrder(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c == kEnye) return 14;
  if (c < 'a' || c > 'z') return -1;
  const int n = c - 'a';
  return n <= 13 ? n : n + 1;
}

bool SpanishBefore(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return LetterOrder(x) < LetterOrder(y); });
}

int RowOf(char c) {
  const int order = LetterOrder(c);
  if (order < 0) return -1;
  return order <= 13 ? order : order - 1;  // ñ (14) joins n (13)
}

std::string RecordOf(std::string_view word) {
  std::string record(kRecordSize, ' ');
  for (std::size_t i = 0; i < word.size() && i < kRecordSize; ++i) {
    const char c = word[i];
    record[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return record;
}

std::string_view RecordWord(std::string_view record) {
  const auto end = record.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : record.substr(0, end + 1);
}

}  // namespace worddata
