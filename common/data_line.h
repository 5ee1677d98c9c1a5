// The line form of every text data file of both programs: items separated by commas or line
// ends, texts in double quotes, numbers as plain signed decimal digits, lines ended by CR LF.
//
//   "Last Month",0,1530,0,"Ana Gómez"\r\n
//
// The reader is forgiving of what a sysop's editor makes of a file (blanks before an item,
// unquoted texts, blank lines, LF or CR alone as a line end, a DOS end-of-file mark); the writer
// always writes the one strict form, so every line the programs write reads back the same.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataline {

// Reads items one after another from a text, across line ends.
struct ItemCursor {
  std::string_view text;
  std::size_t pos = 0;
  bool afterComma = false;  // the last item ended at a comma: a line end or the end owes one more
};

// The next item with its quotes removed; false at the end of the text. Rules:
// - blanks (space, tab) before an item are skipped; a line holding nothing gives no item;
// - a quoted item runs to the closing quote (commas inside belong to it) or to the line end when
//   the quote is never closed; anything after the closing quote up to the next comma or line end
//   is dropped;
// - an unquoted item runs to the next comma or line end, trailing blanks removed;
// - a comma followed by a line end or the end of the text gives one empty item;
// - a byte 26 (the DOS end-of-file mark) ends the text.
bool NextItem(ItemCursor& cursor, std::string& item);

// The items of one line (no line end inside), as NextItem reads them.
std::vector<std::string> SplitItems(std::string_view line);

// A numeric item: an optional sign and decimal digits, with blanks around them allowed; nullopt
// for anything else, and for a value outside the 32-bit range.
std::optional<int32_t> Int32Item(std::string_view item);

// The text as a quoted item. A text cannot hold a double quote or a line end in this form, so a
// double quote is written as an apostrophe, and control bytes (below 32, and 127) are left out
// (StorableText).
std::string TextItem(std::string_view text);
// The text as it will read back after TextItem.
std::string StorableText(std::string_view text);
std::string NumberItem(int64_t value);
// The items joined with commas, ended by CR LF.
std::string DataLine(std::initializer_list<std::string_view> items);

}  // namespace dataline
