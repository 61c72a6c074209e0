/*
 * Exercises closed time spans, a schedule of spans within an overall period, and a calendar time
 * that measures its distance to another day's midnight. The schedule finds its answers by walking
 * its spans in list order, so overlaps and repeated initData calls are settled by position. Limits
 * of the 64-bit range are tested alongside ordinary values. The calendar cases depend on local
 * time and therefore pin the zone before any conversion.
 */
#include "service/tasks/other/TimeInterval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "common/testing/scoped_time_zone.h"

namespace {

using testsupport::calendarTime;
using testsupport::ScopedTimeZone;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(TimeInterval, ValidityLengthAndOrder) {
  // A span needs begin before end to be valid; a single point has length 0 and fails that.
  const CTimeInterval point(5, 5, 1.0);
  EXPECT_FALSE(point.isValid());
  EXPECT_EQ(point.get_Length(), 0);
  // The span 0..1 does end before 5, yet the answer is false because the right-hand side is not
  // valid.
  EXPECT_FALSE(CTimeInterval(0, 1, 0.0) < point);
  EXPECT_FALSE(CTimeInterval(-10, 1, 0.0) < point);

  const CTimeInterval span(10, 20, 0.0);
  EXPECT_TRUE(span.isValid());
  EXPECT_EQ(span.get_Length(), 10);
  // A reversed span has length 0, not -10.
  EXPECT_EQ(CTimeInterval(20, 10, 0.0).get_Length(), 0);
  EXPECT_TRUE(CTimeInterval(0, 9, 0.0) < span);
  EXPECT_FALSE(CTimeInterval(0, 10, 0.0) < span);  // touching spans are not ordered
  EXPECT_FALSE(span < span);
  // The true length is 2^64 - 1, which does not fit a signed 64-bit value, so it stops at the
  // maximum.
  EXPECT_EQ(CTimeInterval(kMin, kMax, 0.0).get_Length(), kMax);

  EXPECT_TRUE(span.inPeriod(10));
  EXPECT_TRUE(span.inPeriod(20));
  EXPECT_FALSE(span.inPeriod(9));
  EXPECT_FALSE(span.inPeriod(21));
  EXPECT_FALSE(span.isLeft(point));
  EXPECT_FALSE(span.isRight(CTimeInterval(100, 200, 0.0)));
}

// Reversed spans are not rejected: isIntersect compares their ends as they stand and may answer
// true. The last cases pin those answers, so rewriting the method around the usual overlap formula
// would change them.
TEST(TimeInterval, IntersectRules) {
  struct Case {
    std::int64_t b1, e1, b2, e2;
    bool expected;
  };
  const Case cases[] = {
      {10, 20, 15, 30, true},   // other begins inside
      {10, 20, 5, 15, true},    // other ends inside
      {10, 20, 0, 30, true},    // other covers this
      {10, 20, 20, 30, true},   // shared end point
      {10, 20, 0, 5, false},    // other wholly before
      {10, 20, 25, 30, false},  // other wholly after
      {10, 20, 30, 25, false},  // reversed other after this
      {10, 20, 25, 5, true},    // reversed other, its end inside
      {10, 5, 10, 8, true},     // reversed this, same begin, other ends later
      {10, 5, 10, 3, true},     // reversed this, other ends before
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTimeInterval(c.b1, c.e1, 0).isIntersect(CTimeInterval(c.b2, c.e2, 0)), c.expected)
        << c.b1 << ".." << c.e1 << " with " << c.b2 << ".." << c.e2;
  }
}

// Compares isIntersect with an independent formula for each pair of valid spans with ends from 0
// to 8, which is 36 x 36 = 1296 pairs. Two spans share a point when the later begin is not after
// the earlier end: 0..3 and 3..5 give 3 <= 3, so touching counts.
TEST(TimeInterval, ValidSpansIntersectExactlyWhenTheyShareAPoint) {
  for (int b1 = 0; b1 < 8; ++b1)
    for (int e1 = b1 + 1; e1 < 9; ++e1)
      for (int b2 = 0; b2 < 8; ++b2)
        for (int e2 = b2 + 1; e2 < 9; ++e2) {
          const bool shared = std::max(b1, b2) <= std::min(e1, e2);
          ASSERT_EQ(CTimeInterval(b1, e1, 0).isIntersect(CTimeInterval(b2, e2, 0)), shared)
              << b1 << ".." << e1 << " with " << b2 << ".." << e2;
        }
}

TEST(TimeIntervalArray, InitDataSchedule) {
  CTimeIntervalArray array;
  array.initData(0, 100.0);
  ASSERT_EQ(array.intervals.size(), 5u);
  EXPECT_TRUE(array.active);
  EXPECT_EQ(array.periodBegin, 0);
  EXPECT_EQ(array.periodEnd, 4000);

  // The levels derive from x by subtraction: with x = 100 they are 30 (x - 70), 100 and 40 (x -
  // 60). A change point belongs to the span that ends there, as the first match in the list wins:
  // 1000 still gives 30, and 1001 gives 100.
  const std::pair<std::int64_t, double> values[] = {
      {0, 30.0},    {500, 30.0},  {1000, 30.0},  {1001, 100.0}, {3000, 100.0},
      {3001, 40.0}, {3100, 40.0}, {3101, 100.0}, {3150, 100.0}, {3200, 100.0},
      {3201, 40.0}, {3999, 40.0}, {4000, 40.0},  {4001, 0.0},   {-1, 0.0},
  };
  for (auto [t, expected] : values) EXPECT_EQ(array.getValue(t), expected) << "t " << t;

  EXPECT_TRUE(array.isBoundPoint(3100));
  EXPECT_TRUE(array.isBoundPoint(0));
  EXPECT_TRUE(array.isBoundPoint(4000));
  // 3150 lies within a span but on neither of its ends.
  EXPECT_FALSE(array.isBoundPoint(3150));
  EXPECT_TRUE(array.isBeforeFirstBoundPoint(-5, 5));
  EXPECT_FALSE(array.isBeforeFirstBoundPoint(-5, 4));
  EXPECT_FALSE(array.isBeforeFirstBoundPoint(0, 0));  // inside the period
  // 4010 is outside the period and 10 past the last span's end at 4000.
  EXPECT_TRUE(array.isAfterFirstBoundPoint(4010, 10));
  EXPECT_FALSE(array.isAfterFirstBoundPoint(4000, 0));
  // Any point outside the period counts, also one before it.
  EXPECT_TRUE(array.isAfterFirstBoundPoint(-10, -4010));
  EXPECT_TRUE(array.inPeriod(0));
  EXPECT_TRUE(array.inPeriod(4000));
  EXPECT_FALSE(array.inPeriod(4001));
}

TEST(TimeIntervalArray, SecondInitAppendsAndMovesThePeriod) {
  CTimeIntervalArray array;
  array.initData(0, 100.0);
  // The list grows to ten spans, but the period is replaced, not widened, so 0..4000 is no longer
  // inside it.
  array.initData(10000, 50.0);
  ASSERT_EQ(array.intervals.size(), 10u);
  EXPECT_EQ(array.periodBegin, 10000);
  EXPECT_EQ(array.periodEnd, 14000);
  // getValue searches the spans without asking whether t is in the period, unlike isBoundPoint
  // below.
  EXPECT_EQ(array.getValue(500), 30.0);  // the first schedule still answers
  // 50 - 70 = -20, which also rules out a factor of 0.3 as the rule for the first level.
  EXPECT_EQ(array.getValue(10500), -20.0);
  // "First" and "last" are list positions: the first span of the first call.
  EXPECT_TRUE(array.isBeforeFirstBoundPoint(-1, 1));
  EXPECT_TRUE(array.isAfterFirstBoundPoint(14001, 1));
  EXPECT_FALSE(array.isBoundPoint(3100));  // outside the new period
}

// The active flag gates the queries: span and period are filled in by hand here, and nothing is
// answered until the flag is set.
TEST(TimeIntervalArray, InactiveOrEmptyArraysAnswerNothing) {
  CTimeIntervalArray array;
  array.intervals.emplace_back(0, 10, 7.0);
  array.periodEnd = 10;
  EXPECT_EQ(array.getValue(5), 0.0);
  EXPECT_FALSE(array.inPeriod(5));
  EXPECT_FALSE(array.isBoundPoint(0));
  EXPECT_FALSE(array.isBeforeFirstBoundPoint(-1, 1));
  array.active = true;
  EXPECT_EQ(array.getValue(5), 7.0);

  // Active but without spans: -1 and 11 lie exactly 1 outside the period, yet both answers are
  // false, because the distance is measured from a span and there is none.
  CTimeIntervalArray empty;
  empty.active = true;
  empty.periodEnd = 10;
  EXPECT_FALSE(empty.isBeforeFirstBoundPoint(-1, 1));
  EXPECT_FALSE(empty.isAfterFirstBoundPoint(11, 1));
}

TEST(TimeIntervalArray, ExtremeTimePoints) {
  CTimeIntervalArray array;
  // The latest start that fits, with the period ending exactly on the largest time point. One
  // second later, as in `late` below, the call changes nothing.
  array.initData(kMax - 4000, 1.0);
  EXPECT_EQ(array.periodEnd, kMax);
  EXPECT_FALSE(array.isBeforeFirstBoundPoint(kMin, 1));  // distance beyond 64 bits
  CTimeIntervalArray late;
  late.initData(kMax - 3999, 1.0);
  EXPECT_FALSE(late.active);
  EXPECT_TRUE(late.intervals.empty());
}

TEST(StructTmWrapper, DefaultsCopiesAndClear) {
  const CStructTmWrapper empty;
  EXPECT_EQ(empty.tm_mday, 1);
  EXPECT_EQ(empty.tm_year, 0);
  EXPECT_EQ(empty.tm_mon, 0);
  EXPECT_EQ(empty.tm_hour + empty.tm_min + empty.tm_sec + empty.tm_wday + empty.tm_yday, 0);
  // Zero tells mktime that the fields are standard time; a negative value would leave it to
  // decide.
  EXPECT_EQ(empty.tm_isdst, 0);

  std::tm source = calendarTime(2024, 3, 7, 13, 14, 15);
  // Weekday and day of year are set by hand to show that the copy carries them too: 31 + 29 + 6 =
  // 66 days come before 7 March 2024.
  source.tm_wday = 4;
  source.tm_yday = 66;
  CStructTmWrapper wrapper(source);
  EXPECT_EQ(wrapper.tm_year, 124);
  EXPECT_EQ(wrapper.tm_yday, 66);
  EXPECT_EQ(wrapper.tm_sec, 15);

  CStructTmWrapper assigned;
  assigned = wrapper;
  EXPECT_EQ(assigned.tm_wday, 4);
  // Assigning an object to itself must leave its fields intact.
  assigned = assigned;
  EXPECT_EQ(assigned.tm_min, 14);
  assigned = calendarTime(2000, 1, 2, 3, 4, 5);
  EXPECT_EQ(assigned.tm_mday, 2);
  assigned.clear();
  EXPECT_EQ(assigned.tm_mday, 1);
  EXPECT_EQ(assigned.tm_year, 0);
  EXPECT_EQ(assigned.tm_hour, 0);
}

// The distance runs to the midnight that starts `day`, so the time of day in `day` has no effect:
// 23:00 gives 3600 whether `day` says 00:00 or 17:45:03. With 24:30 on 6 March the start is 00:30
// on 7 March, and 84600 seconds remain to 8 March. Running in two zones shows that both ends are
// converted as local time.
TEST(StructTmWrapper, IsPrevDateInTwoZones) {
  for (const char* zone : {"UTC", "Europe/Moscow"}) {
    ScopedTimeZone pinned(zone);
    struct Case {
      std::tm self, day;
      std::int64_t expected;
    };
    const Case cases[] = {
        {calendarTime(2024, 3, 6, 23, 0, 0), calendarTime(2024, 3, 7, 0, 0, 0), 3600},
        {calendarTime(2024, 3, 6, 23, 0, 0), calendarTime(2024, 3, 7, 17, 45, 3), 3600},
        {calendarTime(2023, 12, 31, 23, 59, 59), calendarTime(2024, 1, 1, 12, 0, 0), 1},
        {calendarTime(2024, 3, 5, 0, 0, 0), calendarTime(2024, 3, 7, 8, 0, 0), 2 * 86400},
        {calendarTime(2024, 3, 7, 0, 0, 0), calendarTime(2024, 3, 7, 23, 0, 0),
         0},  // that midnight
        {calendarTime(2024, 3, 7, 9, 0, 0), calendarTime(2024, 3, 7, 10, 0, 0), 0},
        {calendarTime(2024, 3, 8, 9, 0, 0), calendarTime(2024, 3, 7, 10, 0, 0), 0},
        // Out-of-range fields are normalised by mktime: 6 March, 24:30 is 7 March.
        {calendarTime(2024, 3, 6, 24, 30, 0), calendarTime(2024, 3, 8, 0, 0, 0), 86400 - 1800},
    };
    for (const Case& c : cases) {
      // isPrevDate changes both structures, so it works on copies and the table entry stays
      // available for the checks.
      CStructTmWrapper self(c.self);
      std::tm day = c.day;
      EXPECT_EQ(self.isPrevDate(day), c.expected) << zone << " day " << c.day.tm_mday;
      EXPECT_EQ(day.tm_hour, 0);
      EXPECT_EQ(day.tm_min, 0);
      EXPECT_EQ(day.tm_sec, 0);
      EXPECT_EQ(day.tm_mday, c.day.tm_mday);
    }
  }
}

}  // namespace
