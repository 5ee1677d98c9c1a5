// The months as the score file's dates (MM-DD-YYYY) and the game's screens know them.
#pragma once

#include <optional>
#include <string_view>

namespace common {

struct MonthInfo {
  int number = 0;  // 1-12
  std::string_view name;
  int days = 0;  // February always 29, in common years too
};

// The month of a date text MM-DD-YYYY (its first two characters); nullopt when they are no month.
std::optional<MonthInfo> MonthOfDate(std::string_view date);
// The day of the month (characters 4 and 5 of MM-DD-YYYY); 0 when they are no number.
int DayOfMonth(std::string_view date);

}  // namespace common
