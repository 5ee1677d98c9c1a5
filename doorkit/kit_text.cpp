#include "doorkit/kit_text.h"

#include <limits>

namespace doorkit {

namespace {
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool StartsWord(char c) { return c == '\'' || c == ' ' || c == '-' || c == '.'; }
}  // namespace

std::string& ProperName(std::string& s) {
  if (s.empty()) return s;
  for (char& c : s) c = Lower(c);
  s[0] = Upper(s[0]);
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (StartsWord(s[i])) s[i + 1] = Upper(s[i + 1]);
  }
  return s;
}

std::vector<std::string> SplitText(std::string_view s, int maxParts, std::string_view sep) {
  std::vector<std::string> parts;
  if (maxParts <= 0) return parts;
  std::size_t p = 0;
  while (!sep.empty() && static_cast<int>(parts.size()) < maxParts) {
    const std::size_t d = s.find(sep, p);
    if (d == std::string_view::npos) break;
    parts.emplace_back(s.substr(p, d - p));
    p = d + sep.size();
  }
  if (static_cast<int>(parts.size()) < maxParts && !s.empty())
    parts.emplace_back(s.substr(std::min(p, s.size())));
  return parts;
}

std::string IntText(int32_t n) { return std::to_string(n); }

std::string ShownNumber(int64_t n) { return n < 0 ? std::to_string(n) : " " + std::to_string(n); }

std::string WithoutControlBytes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b != 127) out += c;
  }
  return out;
}

int32_t IntegerValue(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  int base = 10;
  if (i + 1 < s.size() && s[i] == '&' && Upper(s[i + 1]) == 'H') {
    base = 16;
    i += 2;
  }
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    const char c = Upper(s[i]);
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) break;
    value = value * base + digit;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

}  // namespace doorkit
