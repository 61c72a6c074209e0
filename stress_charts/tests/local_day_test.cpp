/*
 * Checks how local calendar days are parsed, where they start and end, and how samples are shared
 * out between them. A day runs from its start up to but not including its end, in epoch seconds,
 * and its bounds depend on the process time zone. Each test therefore sets ScopedTimeZone before
 * it calls parseLocalDay or localDayOf. The last test carries the day bounds on into SDaySeries
 * and findExceedances.
 */
#include "common/calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "stress_charts/day_series.h"
#include "stress_charts/exceedance.h"

namespace {

using testsupport::ScopedTimeZone;

TEST(LocalDay, ParsesOnlyRealDates) {
  ScopedTimeZone zone("UTC");
  // The list mixes wrong shapes, such as a one-digit month or a sign in place of a digit, with
  // well-formed dates that do not exist: 2026 is no leap year, so its 29 February is refused.
  for (const char* bad : {"", "2026-1-05", "2026-13-01", "2026-02-29", "2026-04-31", "2026-00-10",
                          "2026-01-00", "2026/01/05", "2026-01-05x", "x026-01-05", "+026-01-05"}) {
    EXPECT_FALSE(parseLocalDay(bad)) << bad;
  }
  const auto leap = parseLocalDay("2028-02-29");
  ASSERT_TRUE(leap);
  EXPECT_EQ(leap->text(), "2028-02-29");
  EXPECT_EQ(leap->fileStem(), "qbx1_2028_02_29");
}

struct SDayCase {
  const char* zone;
  const char* day;
  std::int64_t start;  // epoch seconds
  std::int64_t length;
};

TEST(LocalDay, DaysAreCutAtLocalMidnight) {
  // An offset east of UTC moves the start earlier: +05:30 is 19800 seconds, so the Kolkata day
  // begins at 18:30 UTC of the day before. In the Sao Paulo case the clocks skip from 00:00 to
  // 01:00, so the day starts at 01:00 and has 23 hours.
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
    ScopedTimeZone zone(c.zone);
    const auto day = parseLocalDay(c.day);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->start, c.start);
    EXPECT_EQ(day->length(), c.length);
    // The second before belongs to the day before, the last one to this day.
    EXPECT_EQ(localDayOf(day->start)->text(), c.day);
    EXPECT_EQ(localDayOf(day->end - 1)->text(), c.day);
    EXPECT_NE(localDayOf(day->start - 1)->text(), c.day);
    // The end is exclusive, so that second is already the start of the next day and no second
    // falls between two days.
    EXPECT_EQ(localDayOf(day->end)->start, day->end);
  }
}

TEST(LocalDay, AStretchOverLocalMidnightIsSplitBetweenTheDays) {
  // Samples every 10 min from 23:00 to 01:00 local time (+05:30), over the
  // limit from 23:30 to 00:30: each day holds its half.
  ScopedTimeZone zone("Asia/Kolkata");
  const auto first = parseLocalDay("2026-03-01");
  const auto second = parseLocalDay("2026-03-02");
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->end, second->start);
  SDaySeries days[2] = {{*first, {}, {}}, {*second, {}, {}}};
  for (std::int64_t t = second->start - 3600; t <= second->start + 3600; t += 600) {
    std::array<SNodeValues, kResultNodeCount> nodes{};
    const bool over = t >= second->start - 1800 && t <= second->start + 1800;
    nodes[0].sigmaR = over ? 600 : 500;
    days[t < second->start ? 0 : 1].add(t, 0, nodes);
  }
  // No step is passed, and the evening stretch, cut by the end of its samples, ends at its last
  // sample, 23:50, not at midnight.
  const auto evening = findExceedances(days[0].times, days[0].sigmaR[0], 558);
  const auto morning = findExceedances(days[1].times, days[1].sigmaR[0], 558);
  ASSERT_EQ(evening.size(), 1u);
  ASSERT_EQ(morning.size(), 1u);
  EXPECT_EQ(localClockText(first->start + static_cast<std::int64_t>(evening[0].start)), "23:30:00");
  EXPECT_EQ(localClockText(first->start + static_cast<std::int64_t>(evening[0].end)), "23:50:00");
  EXPECT_EQ(morning[0].start, 0);
  EXPECT_EQ(morning[0].end, 2400);  // the sample under the limit ended it
}

}  // namespace
