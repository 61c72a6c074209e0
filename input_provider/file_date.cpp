#include "input_provider/file_date.h"

#include <climits>
#include <cstdlib>

namespace {

// The name ends in "YYYY?MM?DD" followed by the 8 characters of the mask
// ending, so the fields start this many characters before the end.
constexpr std::size_t kYearFromEnd = 18;
constexpr std::size_t kMonthFromEnd = 13;
constexpr std::size_t kDayFromEnd = 10;

long fieldAt(const std::string& path, std::size_t fromEnd) {
  return std::strtol(path.c_str() + path.size() - fromEnd, nullptr, 10);
}

}  // namespace

std::time_t dateToTimeT(int month, int day, int year) {
  std::tm broken{};
  broken.tm_mday = day;
  broken.tm_mon = month - 1;
  broken.tm_year = year - 1900;
  broken.tm_isdst = 0;
  return std::mktime(&broken);
}

std::time_t badTime() { return static_cast<std::time_t>(-1); }

std::int64_t get_DateFromFileName(const std::string& path) {
  if (path.size() < kYearFromEnd) return 0;
  const long year = fieldAt(path, kYearFromEnd);
  const long month = fieldAt(path, kMonthFromEnd);
  const long day = fieldAt(path, kDayFromEnd);
  if (month < 1 || month > 12 || year < 1970 || day < 1 || day > 31) return 0;
  // A year beyond int (a name full of digits) cannot be converted.
  if (year > INT_MAX) return 0;
  const std::time_t end =
      dateToTimeT(static_cast<int>(month), static_cast<int>(day), static_cast<int>(year));
  const std::time_t start = dateToTimeT(1, 2, 1970);
  if (end == badTime() || start == badTime()) return 0;
  // 2 January is the base because local midnight of 1 January 1970 lies
  // before the epoch in zones east of UTC.
  return static_cast<std::int64_t>(std::difftime(end, start) + 86400.0);
}
