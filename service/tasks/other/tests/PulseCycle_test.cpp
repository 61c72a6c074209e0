/*
 * Exercises a list of time-stamped pulse points and the task result that wraps it. Points enter
 * through several add overloads, are sorted by time, moved onto another day's time scale by
 * updateTime, and written as fixed-size binary entries. The day shift depends on local time, so
 * those cases pin the process time zone first. Stream failures are caught inside Write and show up
 * on stderr instead of in its return value.
 */
#include "service/tasks/other/PulseCycle.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "common/testing/scoped_time_zone.h"
#include "service/tasks/tests/block_test_support.h"

namespace {

using blocktest::ByteReader;
using blocktest::sameBits;
using testsupport::calendarTime;

TEST(PulsePoint, DefaultsAndClear) {
  CPulseCyclePoint point(static_cast<Registered_type>(2), 5, calendarTime(2024, 3, 7, 1, 2, 3), 1.0,
                         2.0);
  EXPECT_EQ(point.date.tm_hour, 1);
  // The cleared date is 1 January 1900, not all zeros: the day of the month starts at 1, so a zero
  // there would mean the last day of the month before.
  point.clear();
  EXPECT_EQ(point.time, 0);
  EXPECT_EQ(point.registeredType, RegisteredNone);
  EXPECT_TRUE(sameBits(point.value1, 0.0));
  EXPECT_EQ(point.date.tm_year, 0);
  EXPECT_EQ(point.date.tm_mday, 1);
  EXPECT_EQ(point.date.tm_hour, 0);
  EXPECT_EQ(point.get_FormatString(), "");

  CPulseCycle cycle;
  cycle.number = 4;
  cycle.set_PointS(CPulseCyclePoint(RegisteredNone, 1, {}, 1.0, 1.0));
  cycle.set_PointE(CPulseCyclePoint(RegisteredNone, 2, {}, 2.0, 2.0));
  EXPECT_EQ(cycle.pointE.time, 2);
  // Clearing a cycle resets its number and both of its end points together.
  cycle.clear();
  EXPECT_EQ(cycle.number, 0);
  EXPECT_EQ(cycle.pointS.time, 0);
  EXPECT_EQ(cycle.pointE.time, 0);
}

TEST(PulseResult, AddForwardsAndSorts) {
  CPulseTaskResult result;
  EXPECT_EQ(result.taskType, TirelTaskPulseCycle);
  // The add overloads return the size of the list after the call, not the number of points added.
  EXPECT_EQ(result.add(RegisteredNone, 30, calendarTime(2024, 3, 7, 0, 0, 30), 1.0, 2.0), 1u);
  EXPECT_EQ(result.add(CPulseCyclePoint(RegisteredNone, 10, {}, 0.0, 0.0)), 2u);
  CPulseCycleArray more;
  more.add(CPulseCyclePoint(RegisteredNone, 20, {}, 0.0, 0.0));
  EXPECT_EQ(result.add(more), 3u);
  // Source and target are the same list, so the append has to stop at the three points present at
  // the start and must not read through storage that growth has moved.
  EXPECT_EQ(result.cycles.add(result.cycles), 6u);  // its own points, once more
  result.sort();
  std::vector<std::int32_t> times;
  for (const auto& p : result.cycles.points) times.push_back(p.time);
  EXPECT_EQ(times, (std::vector<std::int32_t>{10, 10, 20, 20, 30, 30}));
  // Sorting moves whole points: the date with second 30 has travelled along with time 30 to index
  // 4.
  EXPECT_EQ(result.cycles.points[4].date.tm_sec, 30);

  std::vector<CPulseCycle> cycles(2);
  result.cycles.get_CycleData(cycles);
  // The caller's two cycles are gone: get_CycleData empties the vector it is given, whereas
  // get_BoundCycleData below leaves its one point in place.
  EXPECT_TRUE(cycles.empty());
  std::vector<CPulseCyclePoint> points(1);
  result.cycles.get_BoundCycleData(cycles, points);
  EXPECT_EQ(points.size(), 1u);
  EXPECT_TRUE(result.cycles.recalcCycleNomer(3));
  EXPECT_EQ(result.size(), 6u);
  result.clear();
  EXPECT_EQ(result.size(), 0u);
}

TEST(PulseResult, BlockBytesAndExceptions) {
  CPulseTaskResult result;
  result.add(static_cast<Registered_type>(3), -40, calendarTime(2024, 3, 7, 0, 0, 0), 0.125, -8.0);
  result.add(RegisteredNone, 7, {}, 1.0, 2.0);
  std::ostringstream out;
  EXPECT_TRUE(result.Write(&out));
  // An entry is 24 bytes: type and time as 32-bit integers, then two doubles. The calendar date
  // stays out of the block.
  ASSERT_EQ(out.str().size(), 4 + 2 * CPulseCyclePoint::kEntryBytes);
  ByteReader block(out.str());
  EXPECT_EQ(block.int32(), 2);
  EXPECT_EQ(block.int32(), 3);
  EXPECT_EQ(block.int32(), -40);
  EXPECT_TRUE(sameBits(block.float64(), 0.125));
  EXPECT_TRUE(sameBits(block.float64(), -8.0));
  // RegisteredNone goes out as -1, so a reader has to take the type as signed.
  EXPECT_EQ(block.int32(), -1);
  EXPECT_EQ(block.int32(), 7);
  EXPECT_FALSE(result.Write(nullptr));

  // The count and 10 bytes of the first entry fit. That entry fails, the second is tried on the
  // bad stream and fails too, hence two reports. Write still returns true, so true does not mean
  // that the data arrived.
  blocktest::ThrowingStream stream(4 + 10);
  blocktest::StderrCapture err;
  EXPECT_TRUE(result.Write(&stream.out));
  EXPECT_EQ(err.text(), "Exception writing to file\nException writing to file\n");
}

// Points dated before the given day get minus their distance to its midnight: 23:00 the day before
// turns 82800 into -3600, and 23:59:59 turns 86399 into -1. Points at or after midnight keep their
// time. The return value counts the changed points, and `day` itself is set back to midnight.
TEST(PulseResult, UpdateTimeAcrossADayInTwoZones) {
  for (const char* zone : {"UTC", "Europe/Moscow"}) {
    testsupport::ScopedTimeZone pinned(zone);
    CPulseTaskResult result;
    result.add(RegisteredNone, 82800, calendarTime(2024, 3, 6, 23, 0, 0), 1.0, 1.0);
    result.add(RegisteredNone, 86399, calendarTime(2024, 3, 6, 23, 59, 59), 1.0, 1.0);
    result.add(RegisteredNone, 0, calendarTime(2024, 3, 7, 0, 0, 0), 1.0, 1.0);     // at midnight
    result.add(RegisteredNone, 600, calendarTime(2024, 3, 7, 0, 10, 0), 1.0, 1.0);  // after it
    std::tm day = calendarTime(2024, 3, 7, 15, 30, 0);
    EXPECT_EQ(result.updateTime(day), 2u) << zone;
    EXPECT_EQ(day.tm_hour, 0);
    std::vector<std::int32_t> times;
    for (const auto& p : result.cycles.points) times.push_back(p.time);
    EXPECT_EQ(times, (std::vector<std::int32_t>{-3600, -1, 0, 600})) << zone;
  }
}

// From 1900 to this day is 3,918,758,400 seconds, more than 32 bits can hold. Plain truncation of
// the negated distance would give a positive 376,208,896 and sort the point after the day's start;
// the time stops at the smallest value instead.
TEST(PulseResult, UpdateTimeOfAnUndatedPointStaysNegative) {
  testsupport::ScopedTimeZone pinned("UTC");
  CPulseTaskResult result;
  result.add(CPulseCyclePoint());  // dated 1 January 1900
  std::tm day = calendarTime(2024, 3, 7, 0, 0, 0);
  EXPECT_EQ(result.updateTime(day), 1u);
  EXPECT_EQ(result.cycles.points[0].time, std::numeric_limits<std::int32_t>::min());
}

}  // namespace
