#include "common/data_line.h"

namespace dataline {

namespace {

constexpr char kEndOfFile = 26;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// A text ends at its real end or at the DOS end-of-file mark.
bool AtEnd(const ItemCursor& c) { return c.pos >= c.text.size() || c.text[c.pos] == kEndOfFile; }

bool EndsItem(const ItemCursor& c) { return AtEnd(c) || c.text[c.pos] == ',' || IsLineEnd(c.text[c.pos]); }

// Past the comma that ended an item, if it was a comma.
void TakeSeparator(ItemCursor& c) {
  if (!AtEnd(c) && c.text[c.pos] == ',') {
    ++c.pos;
    c.afterComma = true;
  }
}

}  // namespace

bool NextItem(ItemCursor& c, std::string& item) {
  item.clear();
  for (;;) {
    while (!AtEnd(c) && IsBlank(c.text[c.pos])) ++c.pos;
    if (AtEnd(c) || IsLineEnd(c.text[c.pos])) {
      if (c.afterComma) {  // "a," ends with an empty item
        c.afterComma = false;
        return true;
      }
      if (AtEnd(c)) return false;
      ++c.pos;  // a line end that closes nothing: a blank line, or the end of a line already read
      continue;
    }
    break;
  }
  c.afterComma = false;
  if (c.text[c.pos] == '"') {
    ++c.pos;
    const std::size_t start = c.pos;
    while (!AtEnd(c) && c.text[c.pos] != '"' && !IsLineEnd(c.text[c.pos])) ++c.pos;
    item.assign(c.text.substr(start, c.pos - start));
    if (!AtEnd(c) && c.text[c.pos] == '"') ++c.pos;
    while (!EndsItem(c)) ++c.pos;
  } else {
    const std::size_t start = c.pos;
    while (!EndsItem(c)) ++c.pos;
    std::size_t end = c.pos;
    while (end > start && IsBlank(c.text[end - 1])) --end;
    item.assign(c.text.substr(start, end - start));
  }
  TakeSeparator(c);
  return true;
}

std::vector<std::string> SplitItems(std::string_view line) {
  std::vector<std::string> items;
  ItemCursor cursor{line};
  std::string item;
  while (NextItem(cursor, item)) items.push_back(item);
  return items;
}

std::optional<int32_t> Int32Item(std::string_view item) {
  std::size_t i = 0;
  while (i < item.size() && IsBlank(item[i])) ++i;
  std::size_t end = item.size();
  while (end > i && IsBlank(item[end - 1])) --end;
  bool negative = false;
  if (i < end && (item[i] == '+' || item[i] == '-')) {
    negative = item[i] == '-';
    ++i;
  }
  if (i == end) return std::nullopt;
  int64_t value = 0;
  for (; i < end; ++i) {
    const char ch = item[i];
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;  // stops before any overflow
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::string StorableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // Control bytes are no text: stored, they would reach every screen and bulletin that shows
    // the item (an escape sequence in a name answered by each viewer's terminal).
    if (b < 32 || b == 127) continue;
    out += ch == '"' ? '\'' : ch;
  }
  return out;
}

std::string TextItem(std::string_view text) { return "\"" + StorableText(text) + "\""; }

std::string NumberItem(int64_t value) { return std::to_string(value); }

std::string DataLine(std::initializer_list<std::string_view> items) {
  std::string line;
  bool first = true;
  for (std::string_view item : items) {
    if (!first) line += ',';
    line += item;
    first = false;
  }
  line += "\r\n";
  return line;
}

}  // namespace dataline
