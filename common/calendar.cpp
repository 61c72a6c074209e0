#include "common/calendar.h"

#include <cstdio>
#include <ctime>

namespace {

bool toLocal(std::int64_t epochSecond, std::tm& out) {
  const std::time_t seconds = static_cast<std::time_t>(epochSecond);
  return localtime_r(&seconds, &out) != nullptr;
}

// First epoch second whose local date is the given one. mktime of local
// midnight is that second, except in zones whose clocks jump at midnight,
// where mktime lands an hour off: step to the exact boundary then.
std::optional<std::int64_t> dayStart(int year, int month, int day) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_isdst = -1;
  const std::time_t guess = std::mktime(&fields);
  if (guess == static_cast<std::time_t>(-1) &&
      (fields.tm_year != year - 1900 || fields.tm_mon != month - 1)) {
    return std::nullopt;
  }
  auto sameDay = [&](std::int64_t second) {
    std::tm local{};
    return toLocal(second, local) && local.tm_year == year - 1900 && local.tm_mon == month - 1 &&
           local.tm_mday == day;
  };
  std::int64_t start = guess;
  // Walk back while the previous second is still the same day (a guess
  // after the boundary), forward while this one is not yet (before it).
  // Clock changes are whole minutes: a few hour-sized steps, then seconds.
  for (std::int64_t step : {3600, 60, 1}) {
    while (sameDay(start - step)) start -= step;
  }
  if (!sameDay(start)) {
    for (int hours = 0; hours < 3 && !sameDay(start); ++hours) start += 3600;
    for (std::int64_t step : {60, 1}) {
      while (sameDay(start - step)) start -= step;
    }
  }
  if (!sameDay(start)) return std::nullopt;
  return start;
}

std::optional<SLocalDay> makeDay(int year, int month, int day) {
  const auto start = dayStart(year, month, day);
  if (!start) return std::nullopt;
  // The next day's date, normalised by mktime at noon (no zone skips noon).
  std::tm next{};
  next.tm_year = year - 1900;
  next.tm_mon = month - 1;
  next.tm_mday = day + 1;
  next.tm_hour = 12;
  next.tm_isdst = -1;
  if (std::mktime(&next) == static_cast<std::time_t>(-1)) return std::nullopt;
  const auto end = dayStart(next.tm_year + 1900, next.tm_mon + 1, next.tm_mday);
  if (!end || *end <= *start) return std::nullopt;
  return SLocalDay{year, month, day, *start, *end};
}

}  // namespace

std::string SLocalDay::text() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
  return buffer;
}

std::string SLocalDay::fileStem() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "qbx1_%04d_%02d_%02d", year, month, day);
  return buffer;
}

std::optional<SLocalDay> parseLocalDay(std::string_view text) {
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
  const int year = fields[0], month = fields[1], day = fields[2];
  if (year < 1900 || month < 1 || month > 12 || day < 1) return std::nullopt;
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return std::nullopt;
  return makeDay(year, month, day);
}

std::optional<SLocalDay> localDayOf(std::int64_t epochSecond) {
  std::tm local{};
  if (!toLocal(epochSecond, local)) return std::nullopt;
  return makeDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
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
  std::tm local{};
  if (!toLocal(epochSecond, local)) return "--:--:--";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}
