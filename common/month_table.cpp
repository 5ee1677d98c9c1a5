#include "common/month_table.h"

#include <array>

namespace common {

namespace {

constexpr std::array<MonthInfo, 12> kMonths = {{
    {1, "Enero", 31},
    {2, "Febrero", 29},
    {3, "Marzo", 31},
    {4, "Abril", 30},
    {5, "Mayo", 31},
    {6, "Junio", 30},
    {7, "Julio", 31},
    {8, "Agosto", 31},
    {9, "Septiembre", 30},
    {10, "Octubre", 31},
    {11, "Noviembre", 30},
    {12, "Diciembre", 31},
}};

int TwoDigits(std::string_view s) {
  if (s.size() < 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return -1;
  return (s[0] - '0') * 10 + (s[1] - '0');
}

}  // namespace

std::optional<MonthInfo> MonthOfDate(std::string_view date) {
  const int month = TwoDigits(date);
  if (month < 1 || month > 12) return std::nullopt;
  return kMonths[static_cast<std::size_t>(month - 1)];
}

int DayOfMonth(std::string_view date) {
  if (date.size() < 5) return 0;
  const int day = TwoDigits(date.substr(3, 2));
  return day < 0 ? 0 : day;
}

}  // namespace common
