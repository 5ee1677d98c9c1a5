#include "game/decimal_value.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace game {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::optional<double> DecimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // Only the recognised characters go to strtod, so that neither the locale's decimal mark nor
  // strtod's own extras (exponents, hexadecimal, "inf") can change what a text means.
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += c;
  }
  if (!digits) return std::nullopt;
  return std::strtod(number.c_str(), nullptr);
}

int32_t RoundToEven(double v) {
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  if (std::isnan(v)) return 0;
  if (v <= kMin) return std::numeric_limits<int32_t>::min();
  if (v >= kMax) return std::numeric_limits<int32_t>::max();
  // Worked out by hand rather than with nearbyint, which follows whatever rounding mode is set.
  double whole = std::floor(v);
  const double rest = v - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return static_cast<int32_t>(whole);
}

int32_t RoundedValue(std::string_view text) { return RoundToEven(DecimalValue(text).value_or(0.0)); }

}  // namespace game
