#include "common/calendar.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <regex>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Local midnight lies within a day and a quarter of UTC midnight in every
// zone (offsets reach -12 and +14 hours, local mean times a little more).
constexpr std::int64_t kSearchReach = 30 * 3600;
// A zone skips at most one date at a time; a few steps find the next day.
constexpr int kMaxSkippedDates = 3;

// Days from 1970-01-01 to date in the proleptic Gregorian calendar (the
// civil-from-days inverse of the era-based day count).
std::int64_t daysSinceEpoch(const SCalendarDate& date) {
  const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t monthFromMarch = date.month > 2 ? date.month - 3 : date.month + 9;
  const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// First epoch second whose local date is date or later, found by bisection
// around UTC midnight (local dates only grow with time): nothing when
// localtime fails on the way.
std::optional<std::int64_t> firstSecondFrom(const SCalendarDate& date) {
  const std::int64_t utcMidnight = utcMidnightOf(date);
  std::int64_t before = utcMidnight - kSearchReach;  // local date earlier
  std::int64_t after = utcMidnight + kSearchReach;   // local date not earlier
  const auto low = localDateOf(before);
  const auto high = localDateOf(after);
  if (!low || !high || !(*low < date) || *high < date) return std::nullopt;
  while (after - before > 1) {
    const std::int64_t middle = before + (after - before) / 2;
    const auto local = localDateOf(middle);
    if (!local) return std::nullopt;
    (*local < date ? before : after) = middle;
  }
  return after;
}

// "_YYYY_MM" after prefix; with the day "_YYYY_MM_DD".
std::string reportName(std::string_view prefix, const SCalendarDate& date, bool withDay) {
  char text[64];
  if (withDay) {
    std::snprintf(text, sizeof text, "_%04d_%02d_%02d", date.year, date.month, date.day);
  } else {
    std::snprintf(text, sizeof text, "_%04d_%02d", date.year, date.month);
  }
  return std::string(prefix) + text;
}

}  // namespace

std::string SCalendarDate::text() const {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

bool isCalendarDate(const SCalendarDate& date) {
  return date.day >= 1 && date.day <= daysInMonth(date.year, date.month);
}

std::optional<SCalendarDate> parseCalendarDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int fields[3] = {0, 0, 0};
  const std::size_t begins[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = 0; k < lengths[i]; ++k) {
      const char c = text[begins[i] + k];
      if (c < '0' || c > '9') return std::nullopt;
      fields[i] = fields[i] * 10 + (c - '0');
    }
  }
  const SCalendarDate date{fields[0], fields[1], fields[2]};
  if (date.year < 1900 || !isCalendarDate(date)) return std::nullopt;
  return date;
}

SCalendarDate nextDate(const SCalendarDate& date) {
  if (date.day < daysInMonth(date.year, date.month)) return {date.year, date.month, date.day + 1};
  if (date.month < 12) return {date.year, date.month + 1, 1};
  return {date.year + 1, 1, 1};
}

std::int64_t utcMidnightOf(const SCalendarDate& date) {
  return daysSinceEpoch(date) * kSecondsPerDay;
}

std::optional<SCalendarDate> localDateOf(std::int64_t epochSecond) {
  const std::time_t seconds = static_cast<std::time_t>(epochSecond);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  return SCalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string SLocalDay::text() const { return date().text(); }

std::string SLocalDay::fileStem() const { return reportFileStem(date()); }

std::optional<SLocalDay> localDayOfDate(const SCalendarDate& date) {
  if (!isCalendarDate(date)) return std::nullopt;
  const auto start = firstSecondFrom(date);
  if (!start || localDateOf(*start) != date) return std::nullopt;  // the zone skipped it
  SCalendarDate next = date;
  for (int step = 0; step < kMaxSkippedDates; ++step) {
    next = nextDate(next);
    const auto end = firstSecondFrom(next);
    if (!end) return std::nullopt;
    if (localDateOf(*end) == next) {
      if (*end <= *start) return std::nullopt;
      return SLocalDay{date.year, date.month, date.day, *start, *end};
    }
  }
  return std::nullopt;
}

std::optional<SLocalDay> localDayFrom(const SCalendarDate& date) {
  SCalendarDate candidate = date;
  for (int step = 0; step <= kMaxSkippedDates; ++step) {
    if (const auto day = localDayOfDate(candidate)) return day;
    candidate = nextDate(candidate);
  }
  return std::nullopt;
}

std::optional<SLocalDay> parseLocalDay(std::string_view text) {
  const auto date = parseCalendarDate(text);
  if (!date) return std::nullopt;
  return localDayOfDate(*date);
}

std::optional<SLocalDay> localDayOf(std::int64_t epochSecond) {
  const auto date = localDateOf(epochSecond);
  if (!date) return std::nullopt;
  return localDayOfDate(*date);
}

double secondsToLocalHour(const SLocalDay& day, int hour) {
  std::tm fields{};
  fields.tm_year = day.year - 1900;
  fields.tm_mon = day.month - 1;
  fields.tm_mday = day.day;
  fields.tm_hour = hour;
  fields.tm_isdst = -1;
  return static_cast<double>(static_cast<std::int64_t>(std::mktime(&fields)) - day.start);
}

std::string localClockText(std::int64_t epochSecond) {
  const std::time_t seconds = static_cast<std::time_t>(epochSecond);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return "--:--:--";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

bool parseDayRange(std::string_view option, std::string_view text, SDayRange& range,
                   std::string& error) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) {
    error = std::string(option) + " wants FROM..TO (YYYY-MM-DD..YYYY-MM-DD), not " + quoted;
    return false;
  }
  range = SDayRange{};
  const std::string_view from = text.substr(0, dots);
  const std::string_view to = text.substr(dots + 2);
  if (!from.empty()) range.first = parseCalendarDate(from);
  if (!to.empty()) range.last = parseCalendarDate(to);
  if ((!from.empty() && !range.first) || (!to.empty() && !range.last)) {
    error = std::string(option) + ": " + quoted + " holds a day that is no calendar date";
    return false;
  }
  if (range.first && range.last && *range.last < *range.first) {
    error =
        std::string(option) + ": " + range.last->text() + " comes before " + range.first->text();
    return false;
  }
  return true;
}

bool isKnownTimeZone(std::string_view zone) {
  if (zone.empty()) return false;
  for (const char c : zone) {
    if (c <= ' ' || c == 0x7f) return false;  // no zone name or rule holds blanks or controls
  }
  const std::string text(zone);
  if (text.find("..") == std::string::npos && text.front() != '/') {
    struct stat status;
    const std::string file = "/usr/share/zoneinfo/" + text;
    if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return true;
  }
  // A POSIX rule: a standard-time name (three letters or more, or quoted in
  // <>) followed by its offset.
  static const std::regex kPosixRule("^(<[-+A-Za-z0-9]+>|[A-Za-z]{3,})[-+]?[0-9].*");
  return std::regex_match(text, kPosixRule);
}

std::string_view reportFileSuffix(bool modeS) { return modeS ? "_TirelS.trl" : "_TirelSV.trl"; }

std::string reportMonthFolder(const SCalendarDate& date, std::string_view prefix) {
  return reportName(prefix, date, false);
}

std::string reportFileStem(const SCalendarDate& date, std::string_view prefix) {
  return reportName(prefix, date, true);
}

std::string reportFileName(const SCalendarDate& date, bool modeS) {
  return reportFileStem(date) + std::string(reportFileSuffix(modeS));
}

std::string reportFilePath(const SCalendarDate& date, bool modeS) {
  return reportMonthFolder(date) + "/" + reportFileName(date, modeS);
}
