// Report days in local time (TZ), cut the way the service cuts its
// protocols: a sample belongs to the calendar day localtime gives its
// second. A day is the half-open span [start, end) of epoch seconds, which
// is 23 or 25 hours long on a daylight-saving change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SLocalDay {
  int year = 0;
  int month = 0;           // 1-12
  int day = 0;             // 1-31
  std::int64_t start = 0;  // first epoch second of the day
  std::int64_t end = 0;    // first epoch second of the next day

  std::int64_t length() const { return end - start; }
  std::string text() const;      // YYYY-MM-DD
  std::string fileStem() const;  // qbx1_YYYY_MM_DD
};

// The local day named by "YYYY-MM-DD"; nothing for any other text or a date
// that does not exist.
std::optional<SLocalDay> parseLocalDay(std::string_view text);

// The local day the epoch second falls in; nothing when localtime cannot
// convert it.
std::optional<SLocalDay> localDayOf(std::int64_t epochSecond);

// Seconds from the day's start to when the local clock shows the hour
// (0-23) that day; on a clock change the hour that does not exist or comes
// twice is placed as mktime places it.
double secondsToLocalHour(const SLocalDay& day, int hour);

// Local clock time of an epoch second as HH:MM:SS ("--:--:--" when it
// cannot be converted).
std::string localClockText(std::int64_t epochSecond);
