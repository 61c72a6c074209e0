// The report calendar: which local day a time belongs to, what days exist,
// and the file a day's protocol is written to. The service cuts its
// protocols by the calendar day localtime gives a sample's second (TZ), and
// every reader of the results (charts, view, re-analysis) must cut the same
// days, so the rules live here once.
//
// Dates are stepped by calendar arithmetic, never by mktime: a zone may skip
// a whole date (Pacific/Apia has no 2011-12-30), and mktime of a time on a
// skipped date lands on the day before, which makes "the next day" loop.
// A local day is the half-open span [start, end) of epoch seconds; it is 23
// or 25 hours long on a daylight-saving change and may be missing entirely.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SCalendarDate {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31

  auto operator<=>(const SCalendarDate&) const = default;
  std::string text() const;  // YYYY-MM-DD
};

bool isLeapYear(int year);
// 28-31; 0 for a month outside 1-12.
int daysInMonth(int year, int month);
bool isCalendarDate(const SCalendarDate& date);
// The date of "YYYY-MM-DD" (exactly ten characters, a date that exists,
// year from 1900); nothing for any other text.
std::optional<SCalendarDate> parseCalendarDate(std::string_view text);
// The day after date on the calendar, whatever a zone's clocks do.
SCalendarDate nextDate(const SCalendarDate& date);
// The epoch second of date's midnight in UTC.
std::int64_t utcMidnightOf(const SCalendarDate& date);
// The local (TZ) date of an epoch second; nothing when localtime cannot
// convert it.
std::optional<SCalendarDate> localDateOf(std::int64_t epochSecond);

struct SLocalDay {
  int year = 0;
  int month = 0;           // 1-12
  int day = 0;             // 1-31
  std::int64_t start = 0;  // first epoch second of the day
  std::int64_t end = 0;    // first epoch second of the next day the zone has

  std::int64_t length() const { return end - start; }
  SCalendarDate date() const { return {year, month, day}; }
  std::string text() const;      // YYYY-MM-DD
  std::string fileStem() const;  // qbx1_YYYY_MM_DD
};

// The local day of date; nothing when the zone skipped that date or
// localtime cannot convert its times.
std::optional<SLocalDay> localDayOfDate(const SCalendarDate& date);
// The local day of date or, when the zone skipped it, the first day after
// it that the zone has (a few dates at most).
std::optional<SLocalDay> localDayFrom(const SCalendarDate& date);
// The local day named by "YYYY-MM-DD"; nothing for any other text, a date
// that does not exist, or one the zone skipped.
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

// A range of days "FROM..TO" as the operator writes it; either end may be
// left out (no limit on that side).
struct SDayRange {
  std::optional<SCalendarDate> first;
  std::optional<SCalendarDate> last;
};
// False with the reason in error (naming `option`, e.g. "--days") for text
// without "..", an end that is no calendar date, or a range that runs
// backwards.
bool parseDayRange(std::string_view option, std::string_view text, SDayRange& range,
                   std::string& error);

// Whether zone is a time zone the C library knows as such: a name with a
// zone file under /usr/share/zoneinfo, or a POSIX rule text ("EST5EDT",
// "<+03>-3"). Anything else (a misspelt name, "europe/berlin", a name with
// a trailing space) the C library silently takes as UTC, which would cut
// every day in the wrong place under the right name.
bool isKnownTimeZone(std::string_view zone);

// Report files. The service writes a day's protocol of mode S into
// "qbx1_YYYY_MM/qbx1_YYYY_MM_DD_TirelS.trl" below each output folder (mode
// SV: "_TirelSV.trl"); the prefix is the module's ("qbx" and its number).
inline constexpr std::string_view kReportPrefix = "qbx1";
std::string_view reportFileSuffix(bool modeS);  // "_TirelS.trl" or "_TirelSV.trl"
std::string reportMonthFolder(const SCalendarDate& date,
                              std::string_view prefix = kReportPrefix);  // qbx1_YYYY_MM
std::string reportFileStem(const SCalendarDate& date,
                           std::string_view prefix = kReportPrefix);  // qbx1_YYYY_MM_DD
// The protocol's name in its month folder: "qbx1_YYYY_MM_DD_TirelS.trl".
std::string reportFileName(const SCalendarDate& date, bool modeS = true);
// The protocol of date relative to the output folder:
// "qbx1_YYYY_MM/qbx1_YYYY_MM_DD_TirelS.trl".
std::string reportFilePath(const SCalendarDate& date, bool modeS = true);
