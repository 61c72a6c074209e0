/*
 * Feeds chosen stamps to the report clock and compares its texts, full time, second of the day and
 * day-switch answer with values written out by hand or worked out by mktime. The parameterised
 * tests run once in UTC and once in Moscow time; the three plain tests after them set their own
 * zones or need none. The zone is shared by the whole process, so expected seconds must be worked
 * out in the same zone as the clock under test.
 */
#include "service/reports/report_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include "common/testing/scoped_time_zone.h"

namespace {

using ZoneGuard = testsupport::ScopedTimeZone;

// Seconds since the epoch of a local calendar time in the current zone.
time_t localSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  // With -1 mktime finds out itself whether daylight saving applies on that date; a fixed flag
  // could move the result by an hour.
  tm t = testsupport::calendarTime(year, month, day, hour, minute, second);
  t.tm_isdst = -1;
  return mktime(&t);
}

timespec stamp(time_t seconds, long nanoseconds = 0) { return timespec{seconds, nanoseconds}; }

// After this single update the previous time is still the wall clock from the constructor, so a
// day-switch check between two chosen stamps needs a second update.
CReportManager clockAt(time_t seconds, long nanoseconds = 0) {
  CReportManager clock;
  clock.updateCurrentTime(stamp(seconds, nanoseconds));
  return clock;
}

class ReportClockInZone : public ::testing::TestWithParam<const char*> {
 protected:
  ZoneGuard zone{GetParam()};
};

TEST_P(ReportClockInZone, FormatsZeroPaddedLocalTime) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* report;
    const char* plotFile;
  };
  // The year 987 has only three digits, so its row shows that the year is padded to four.
  const Case cases[] = {
      {2024, 3, 7, 9, 5, 2, "2024.03.07_09:05:02", "07.03.2024"},
      {2025, 1, 1, 0, 0, 0, "2025.01.01_00:00:00", "01.01.2025"},
      {2023, 12, 31, 23, 59, 59, "2023.12.31_23:59:59", "31.12.2023"},
      {987, 6, 5, 4, 3, 2, "0987.06.05_04:03:02", "05.06.0987"},
  };
  for (const Case& c : cases) {
    const time_t seconds = localSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second);
    CReportManager clock = clockAt(seconds);
    EXPECT_EQ(c.report, clock.getTime4Report());
    EXPECT_EQ(c.report, CReportManager::getTime4Report_s(clock.getCurrentTime()));
    EXPECT_EQ(c.report, CReportManager::getTime4Report_s2(static_cast<std::int64_t>(seconds)));
    EXPECT_EQ(c.plotFile, clock.getTime4PlotFile());
    EXPECT_EQ(seconds, clock.getFullTime());
    EXPECT_EQ(localSeconds(c.year, c.month, c.day), clock.getTimeOnStartDay());
    // For 09:05:02 this is 9 * 3600 + 5 * 60 + 2 = 32702.
    EXPECT_EQ(c.hour * 3600 + c.minute * 60 + c.second, clock.getSecondFromStartDay());
  }
}

TEST_P(ReportClockInZone, SwitchesOnANewMonthOrDayOnly) {
  struct Case {
    const char* what;
    time_t previous, current;
    bool switches;
  };
  // A step back to the day before switches just as a step forward does, while a stamp exactly one
  // year on does not, because the year is not compared.
  const Case cases[] = {
      {"later the same day", localSeconds(2024, 3, 7, 1), localSeconds(2024, 3, 7, 23, 59, 59),
       false},
      {"earlier the same day", localSeconds(2024, 3, 7, 12), localSeconds(2024, 3, 7, 0), false},
      {"next day", localSeconds(2024, 3, 7, 23, 59, 59), localSeconds(2024, 3, 8), true},
      {"day before", localSeconds(2024, 3, 8), localSeconds(2024, 3, 7, 23), true},
      {"same day number, next month", localSeconds(2024, 3, 7), localSeconds(2024, 4, 7), true},
      {"first of a new month", localSeconds(2024, 3, 31, 23), localSeconds(2024, 4, 1), true},
      {"exactly one year later", localSeconds(2024, 3, 7), localSeconds(2025, 3, 7), false},
  };
  for (const Case& c : cases) {
    CReportManager clock = clockAt(c.previous);
    clock.updateCurrentTime(stamp(c.current));
    EXPECT_EQ(c.switches, clock.isTime2ChangeReport()) << c.what;
    // The answer holds until the next update.
    EXPECT_EQ(c.switches, clock.isTime2ChangeReport()) << c.what;
  }
}

TEST_P(ReportClockInZone, FirstRecordSwitchesOnlyWhenNotDatedOnTheStartDay) {
  CReportManager fresh;
  EXPECT_FALSE(fresh.isTime2ChangeReport());

  const time_t now = time(nullptr);
  CReportManager today;
  today.updateCurrentTime(stamp(now));
  EXPECT_FALSE(today.isTime2ChangeReport());

  CReportManager replayed;
  // Forty days is longer than any month, so the stamp lies in another month whatever today's date
  // is.
  replayed.updateCurrentTime(stamp(now - 40 * 86400));
  EXPECT_TRUE(replayed.isTime2ChangeReport());
}

TEST_P(ReportClockInZone, PlotTimeHasNineSignificantDigits) {
  struct Case {
    int hour, minute, second;
    long nanoseconds;
    const char* text;
  };
  // 12:34:56 is second 45296, which leaves four of the nine digits for the fraction, so .123456789
  // becomes .1235. In the last nanosecond of the day 86399.999999999 rounds up to 86400, one more
  // than the day's last whole second.
  const Case cases[] = {
      {12, 34, 56, 123456789, "45296.1235"},
      {1, 0, 0, 500000000, "3600.5"},
      {0, 0, 0, 0, "0"},
      {0, 0, 0, 1, "1e-09"},
      {23, 59, 59, 999999999, "86400"},
      {23, 59, 59, 0, "86399"},
  };
  for (const Case& c : cases) {
    const CReportManager clock =
        clockAt(localSeconds(2024, 3, 7, c.hour, c.minute, c.second), c.nanoseconds);
    EXPECT_EQ(c.text, clock.getTime4Plot());
  }
}

TEST_P(ReportClockInZone, UnconvertibleStampKeepsThePreviousTime) {
  CReportManager clock = clockAt(localSeconds(2024, 3, 7, 9, 5, 2));
  // The year of this stamp does not fit into an int, so localtime_r fails and the local and full
  // times stay. The previous time is still set to the current one, which makes both equal and
  // rules out a switch.
  clock.updateCurrentTime(stamp(std::numeric_limits<time_t>::max(), 7));
  EXPECT_EQ("2024.03.07_09:05:02", clock.getTime4Report());
  EXPECT_FALSE(clock.isTime2ChangeReport());
  EXPECT_EQ(localSeconds(2024, 3, 7, 9, 5, 2), clock.getFullTime());

  // The next good stamp is judged against the kept time.
  clock.updateCurrentTime(stamp(localSeconds(2024, 3, 8)));
  EXPECT_TRUE(clock.isTime2ChangeReport());
  // The static conversion has no earlier time to keep, so it falls back to the epoch.
  EXPECT_EQ(CReportManager::getTime4Report_s2(0),
            CReportManager::getTime4Report_s2(std::numeric_limits<std::int64_t>::max()));
}

INSTANTIATE_TEST_SUITE_P(Zones, ReportClockInZone, ::testing::Values("UTC", "Europe/Moscow"));

// The full time of every sample is its own stamp, also through the hours a
// zone skips or repeats: a daylight-saving change either way, and a change
// of the standard offset that repeats an hour under the same flag (Moscow
// went from +4 to +3 at 2014-10-26 02:00 local), where converting the local
// time back used to give the first of the two hours for the second.
TEST(ReportClock, FullTimeIsTheStampAcrossZoneChanges) {
  struct Case {
    const char* zone;
    time_t change;  // UTC
  };
  const Case cases[] = {
      {"Europe/Berlin", 1711846800},  // 2024-03-31 01:00 UTC, an hour skipped
      {"Europe/Berlin", 1729990800},  // 2024-10-27 01:00 UTC, an hour repeated
      {"Europe/Moscow", 1414274400},  // 2014-10-25 22:00 UTC, repeated, no flag
  };
  for (const Case& c : cases) {
    // The zone must be set before the clock is built, since the constructor already converts the
    // wall clock to local time.
    ZoneGuard zone(c.zone);
    CReportManager clock;
    int wrong = 0;
    // Two hours on either side take in both passes of a repeated hour, 14400 stamps for each
    // change. Mismatches are counted, so a broken conversion gives one failure for each case
    // instead of thousands.
    for (time_t second = c.change - 7200; second < c.change + 7200; ++second) {
      clock.updateCurrentTime(stamp(second));
      if (clock.getFullTime() != second) ++wrong;
    }
    EXPECT_EQ(0, wrong) << c.zone << " around " << c.change;
  }
}

TEST(ReportClock, SameInstantReadsInTheProcessZone) {
  const time_t instant = 1709850600;  // 2024-03-07 22:30:00 UTC = 2024-03-08 01:30 in Moscow
  struct Case {
    const char* zone;
    const char* report;
    bool switches;  // against a stamp 12 hours earlier
    std::int32_t secondOfDay;
  };
  // Twelve hours earlier it is 10:30 in UTC and 13:30 in Moscow, both on 7 March. Only Moscow has
  // passed midnight by the second stamp, so only there does the day switch.
  const Case cases[] = {{"UTC", "2024.03.07_22:30:00", false, 81000},
                        {"Europe/Moscow", "2024.03.08_01:30:00", true, 5400}};
  for (const Case& c : cases) {
    ZoneGuard zone(c.zone);
    CReportManager clock = clockAt(instant - 12 * 3600);
    clock.updateCurrentTime(stamp(instant));
    EXPECT_EQ(c.report, clock.getTime4Report()) << c.zone;
    EXPECT_EQ(c.switches, clock.isTime2ChangeReport()) << c.zone;
    EXPECT_EQ(c.secondOfDay, clock.getSecondFromStartDay()) << c.zone;
    EXPECT_EQ(instant - c.secondOfDay, clock.getTimeOnStartDay()) << c.zone;
  }
}

// The report stamp is put together by hand for the usual field ranges; at
// their edges and beyond it must stay what the printf format gives.
TEST(ReportClock, ReportStampEqualsTheFormatAtTheEdgesOfEveryField) {
  struct Case {
    int year, month, day, hour, minute, second;  // tm fields as stored
  };
  // Years 0 and 9999 (stored as -1900 and 8099) and months 0 and 99 (stored as -1 and 98) are the
  // last values put together by hand; one step further goes through snprintf. The largest int as
  // year would overflow if 1900 were added without widening.
  const Case cases[] = {
      {124, 2, 7, 9, 5, 2},
      {-1900, 0, 1, 0, 0, 0},
      {8099, 11, 31, 23, 59, 60},
      {8100, 0, 1, 0, 0, 0},
      {-1901, 0, 1, 0, 0, 0},
      {124, 98, 99, 99, 99, 99},
      {124, 99, 1, 1, 1, 1},
      {124, -1, 1, 1, 1, 1},
      {124, -2, -1, -1, -1, -1},
      {124, 2, 100, 100, 100, 100},
      {std::numeric_limits<int>::max(), 2, 7, 9, 5, 2},
      {std::numeric_limits<int>::min(), 2, 7, 9, 5, 2},
  };
  for (const Case& c : cases) {
    tm t{};
    t.tm_year = c.year, t.tm_mon = c.month, t.tm_mday = c.day;
    t.tm_hour = c.hour, t.tm_min = c.minute, t.tm_sec = c.second;
    char expected[96];
    std::snprintf(expected, sizeof expected, "%04lld.%02lld.%02d_%02d:%02d:%02d",
                  t.tm_year + 1900LL, t.tm_mon + 1LL, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    EXPECT_EQ(expected, CReportManager::getTime4Report_s(t)) << c.year << " " << c.month;
  }
}

}  // namespace
