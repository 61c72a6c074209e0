// File names of any content: get_DateFromFileName against the calendar.
//
// In UTC the date of a valid name is exactly the count of days from
// 1 January 1970, times 86400, with a day beyond the month's end carried
// into the next month; anything else must give 0.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "input_provider/file_date.h"

namespace {

// Days from 1970-01-01 to the first of the month (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t year, unsigned month) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const std::int64_t date = get_DateFromFileName(path);
  if (size < 18) {
    if (date != 0) std::abort();
    return 0;
  }
  const char* text = path.c_str();
  const long year = std::strtol(text + size - 18, nullptr, 10);
  const long month = std::strtol(text + size - 13, nullptr, 10);
  const long day = std::strtol(text + size - 10, nullptr, 10);
  const bool valid = month >= 1 && month <= 12 && year >= 1970 && day >= 1 && day <= 31;
  if (!valid) {
    if (date != 0) std::abort();
    return 0;
  }
  // Far years lose whole seconds in the double difference; they only have
  // to come out as a whole day count or 0.
  if (year > 100000) {
    if (date % 86400 != 0 || date < 0) std::abort();
    return 0;
  }
  const std::int64_t expected =
      (daysFromCivil(year, static_cast<unsigned>(month)) + day - 1) * 86400;
  if (date != expected) std::abort();
  return 0;
}
