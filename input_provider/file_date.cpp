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

// Days from 1 January 1970 to the date (proleptic Gregorian); a day beyond
// the month's end carries into the next month, as mktime carries it.
std::int64_t daysSinceEpoch(std::int64_t year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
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
  // A year beyond int (a name full of digits) is no date.
  if (year > INT_MAX) return 0;
  // The UTC midnight of the date, whatever the local zone: a difference of
  // two local midnights is that only where the zone's offset never changed
  // since 1970 (Lisbon, Singapore, Kathmandu and Apia changed theirs).
  return daysSinceEpoch(year, static_cast<int>(month), static_cast<int>(day)) * 86400;
}
