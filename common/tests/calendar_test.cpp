/*
 * Checks how local days are cut out of the time line, and how plain dates, day ranges, report
 * names and zone names are handled. Day boundaries depend on the time zone of the process, so
 * tests about them pin it with a ScopedTimeZone before the first parse. Expected boundaries are
 * written as epoch seconds, which keeps them independent of the code they check.
 */
#include "common/calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"

namespace {

using testsupport::ScopedTimeZone;

// Among the bad texts are some that a lenient number parser would take, such as "+026" as a year,
// and dates that mktime would quietly roll over, such as 2026-02-29 into 1 March.
TEST(LocalDay, ParsesOnlyRealDates) {
  ScopedTimeZone zone("UTC");
  for (const char* bad : {"", "2026-1-05", "2026-13-01", "2026-02-29", "2026-04-31", "2026-00-10",
                          "2026-01-00", "2026/01/05", "2026-01-05x", "x026-01-05", "+026-01-05"}) {
    EXPECT_FALSE(parseLocalDay(bad)) << bad;
  }
  const auto leap = parseLocalDay("2028-02-29");
  ASSERT_TRUE(leap);
  EXPECT_EQ(leap->text(), "2028-02-29");
  EXPECT_EQ(leap->fileStem(), "qbx1_2028_02_29");
}

// The length is in seconds and differs from 86400 on days when the clocks change.
struct SDayCase {
  const char* zone;
  const char* day;
  std::int64_t start;  // epoch seconds
  std::int64_t length;
};

// Zones east of Greenwich reach midnight before UTC, so Kolkata's 5.5 hours (19800 s) are
// subtracted and New York's 5 hours (18000 s) added. In Sao Paulo the clocks jump from 00:00 to
// 01:00 that day, so it starts at 01:00 local time, which is 03:00 UTC.
TEST(LocalDay, DaysAreCutAtLocalMidnight) {
  const std::vector<SDayCase> cases = {
      {"UTC", "2026-03-01", 1772323200, 86400},
      {"Asia/Kolkata", "2026-03-01", 1772323200 - 19800, 86400},  // +05:30
      {"America/New_York", "2026-03-01", 1772323200 + 18000, 86400},
      {"Europe/Berlin", "2026-03-29", 1774738800, 23 * 3600},      // clocks go forward
      {"Europe/Berlin", "2026-10-25", 1792879200, 25 * 3600},      // and back
      {"America/Sao_Paulo", "2018-11-04", 1541300400, 23 * 3600},  // no midnight that day
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.day);
    // Made anew for each case, so the zone is restored before the next one is pinned.
    ScopedTimeZone zone(c.zone);
    const auto day = parseLocalDay(c.day);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->start, c.start);
    EXPECT_EQ(day->length(), c.length);
    // The second before belongs to the day before, the last one to this day.
    EXPECT_EQ(localDayOf(day->start)->text(), c.day);
    // The end is exclusive: it is already the first second of the next day.
    EXPECT_EQ(localDayOf(day->end - 1)->text(), c.day);
    EXPECT_NE(localDayOf(day->start - 1)->text(), c.day);
    EXPECT_EQ(localDayOf(day->end)->start, day->end);
  }
}

TEST(LocalDay, AZoneThatSkipsADateHasNoSuchDayAndTheDaysAroundItMeet) {
  // Samoa went from -10 to +14 at the end of 2011-12-29: 2011-12-30 never
  // happened there.
  ScopedTimeZone zone("Pacific/Apia");
  EXPECT_FALSE(parseLocalDay("2011-12-30"));
  const auto before = parseLocalDay("2011-12-29");
  const auto after = parseLocalDay("2011-12-31");
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->start, 1325152800);
  EXPECT_EQ(before->end, after->start);
  // Midnight on the 31st at +14 is 10:00 UTC on the 30th, exactly 86400 s after midnight on the
  // 29th at -10. The days therefore meet with no gap, although a date is missing between them.
  EXPECT_EQ(after->start, 1325239200);
  EXPECT_EQ(after->length(), 86400);
  EXPECT_EQ(localDayOf(before->end - 1)->text(), "2011-12-29");
  EXPECT_EQ(localDayOf(before->end)->text(), "2011-12-31");
  // The skipped date leads to the next day the zone has.
  EXPECT_EQ(localDayFrom({2011, 12, 30})->text(), "2011-12-31");
  EXPECT_EQ(localDayFrom({2011, 12, 29})->text(), "2011-12-29");
}

// The zone is one that skipped 2011-12-30, so stepping through local time would miss that date and
// fail the first case. The century years cover the leap rule: 2100 is divisible by 100 but not by
// 400 and has no 29 February, while 2000 has one.
TEST(Calendar, DatesStepByTheCalendarNotByTheZone) {
  ScopedTimeZone zone("Pacific/Apia");
  const std::vector<std::pair<SCalendarDate, SCalendarDate>> steps = {
      {{2011, 12, 29}, {2011, 12, 30}}, {{2011, 12, 31}, {2012, 1, 1}},
      {{2024, 2, 28}, {2024, 2, 29}},   {{2023, 2, 28}, {2023, 3, 1}},
      {{2100, 2, 28}, {2100, 3, 1}},    {{2000, 2, 28}, {2000, 2, 29}},
      {{2026, 4, 30}, {2026, 5, 1}},
  };
  for (const auto& [day, next] : steps) EXPECT_EQ(nextDate(day), next) << day.text();
  EXPECT_TRUE(isCalendarDate({2000, 2, 29}));
  EXPECT_FALSE(isCalendarDate({1900, 2, 29}));
  EXPECT_FALSE(isCalendarDate({2026, 13, 1}));
}

// A range may be open at either end or hold a single day. 2011-12-30 is accepted because limits
// are calendar dates, whether or not some zone skipped them.
TEST(Calendar, DayRanges) {
  struct SRangeCase {
    const char* text;
    bool ok;
    const char* first;  // "" for no limit
    const char* last;
    const char* error;
  };
  const std::vector<SRangeCase> cases = {
      {"2024-03-08..2024-03-09", true, "2024-03-08", "2024-03-09", ""},
      {"2024-03-08..", true, "2024-03-08", "", ""},
      {"..2024-03-09", true, "", "2024-03-09", ""},
      {"2011-12-30..2011-12-30", true, "2011-12-30", "2011-12-30", ""},
      {"2024-03-08", false, "", "",
       "--days wants FROM..TO (YYYY-MM-DD..YYYY-MM-DD), not \"2024-03-08\""},
      {"2023-02-29..2023-03-01", false, "", "",
       "--days: \"2023-02-29..2023-03-01\" holds a day that is no calendar date"},
      {"2024-03-09..2024-03-08", false, "", "", "--days: 2024-03-08 comes before 2024-03-09"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SDayRange range;
    std::string error;
    ASSERT_EQ(parseDayRange("--days", c.text, range, error), c.ok);
    EXPECT_EQ(error, c.error);
    // For a refused text only the message counts; the limits in its case are placeholders.
    if (!c.ok) continue;
    EXPECT_EQ(range.first ? range.first->text() : "", c.first);
    EXPECT_EQ(range.last ? range.last->text() : "", c.last);
  }
}

// Months and days are padded to two digits, so March becomes 03. Passing false changes the ending
// from TirelS to TirelSV, and the prefix is qbx1 unless another is given.
TEST(Calendar, ReportFilePathsAreTheServicesNames) {
  EXPECT_EQ(reportFilePath({2024, 3, 7}), "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl");
  EXPECT_EQ(reportFilePath({2024, 12, 31}, false), "qbx1_2024_12/qbx1_2024_12_31_TirelSV.trl");
  EXPECT_EQ(reportMonthFolder({2024, 3, 7}, "qbx2"), "qbx2_2024_03");
  EXPECT_EQ(reportFileStem({2024, 3, 7}), "qbx1_2024_03_07");
}

// tzset() reports no error for a zone it cannot resolve, so a misspelt name has to be told apart
// here. Besides zone file names, rules written out in full, such as "<+03>-3", count as known.
TEST(Calendar, OnlyZonesTheCLibraryKnowsAreTaken) {
  for (const char* known :
       {"UTC", "Europe/Berlin", "Pacific/Apia", "EST5EDT", "<+03>-3", "CET-1"}) {
    EXPECT_TRUE(isKnownTimeZone(known)) << known;
  }
  // "Europe" is only a folder of zones, and "../zoneinfo/UTC" is refused even where that path
  // would lead to a real zone file.
  for (const char* unknown : {"", "europe/berlin", "Europe/Berlin ", " UTC", "Nowhere/Bogus",
                              "../zoneinfo/UTC", "/Europe/Berlin", "Europe", "Europe/Ber\tlin"}) {
    EXPECT_FALSE(isKnownTimeZone(unknown)) << "\"" << unknown << "\"";
  }
}

}  // namespace
