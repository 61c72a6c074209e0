/*
 * Checks the stress points and the report that collects them per named series. A point is tested
 * for its empty state and for the threshold rule that asks for a new one. For the report, init()
 * supplies the series names and report times on which selection, storing, the completeness check
 * and clear() then work. Those times depend on the process's time zone, so a test sets
 * ScopedTimeZone before it calls init().
 */
#include "service/calc/stress_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>
#include "common/testing/scoped_time_zone.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The thirteen values of a point, in member order.
constexpr double CStressData::*kValues[] = {
    &CStressData::sigmaB,
    &CStressData::sigmaM,
    &CStressData::momentX,
    &CStressData::momentY,
    &CStressData::momentZ,
    &CStressData::pressure,
    &CStressData::transverseDeflection,
    &CStressData::longitudinalShift,
    &CStressData::rotationAngle,
    &CStressData::legTemperature,
    &CStressData::legThermalMoment,
    &CStressData::pipeTemperature,
    &CStressData::pipeThermalMoment,
};

// NaN is unequal even to itself, so the values need isnan rather than a comparison. Only members
// listed in kValues are checked; a new one must be added there.
void expectEmptyPoint(const CStressData& point) {
  EXPECT_EQ(point.time, -1);
  EXPECT_EQ(point.second, -1);
  for (auto value : kValues) EXPECT_TRUE(std::isnan(point.*value));
}

using testsupport::ScopedTimeZone;

const std::vector<std::string> kSelectedNames = {
    "10JEC21SB901", "10JEC21SB902", "10JEC22SB901", "10JEC22SB902",
    "10JEC22SB903", "10JEF10SB901", "10JEF10SB902",
};

TEST(StressDataTest, DefaultAndClearedPointsAreEmpty) {
  CStressData point;
  expectEmptyPoint(point);

  // Every member gets a non-empty value first, so that one missed by clear() shows up.
  point.time = 1709791502;
  point.second = 5102;
  for (auto value : kValues) point.*value = 1.5;
  point.clear();
  expectEmptyPoint(point);
}

TEST(StressDataTest, NeedsANewPointOnlyWhenAStressMovedBeyondItsThreshold) {
  const struct {
    double lastB, lastM;  // the stored point
    double sigmaB, sigmaM;
    bool expected;
  } cases[] = {
      {10.0, 20.0, 15.0, 25.0, false},  // both moved by exactly the threshold
      {10.0, 20.0, 5.0, 15.0, false},   // ... downwards
      {10.0, 20.0, 15.5, 20.0, true},   // SigmaB beyond
      {10.0, 20.0, 4.5, 20.0, true},    // SigmaB beyond, downwards
      {10.0, 20.0, 10.0, 25.5, true},   // SigmaM beyond
      {kNaN, 20.0, 10.0, 25.5, true},   // NaN SigmaB, moved SigmaM
      {10.0, 20.0, kNaN, 25.5, true},
      {kNaN, 20.0, 100.0, 20.0, false},  // NaN on one side makes no change
      {10.0, kNaN, 10.0, 100.0, false},
      {10.0, 20.0, 10.0, kNaN, false},
      {kNaN, kNaN, kNaN, kNaN, false},
  };
  // The comparison is strict and either stress is enough: 10 to 15 moves by 5, not beyond 5, while
  // 10 to 15.5 does. These numbers are exact in binary, so the limit itself is really tested. A
  // difference with NaN is NaN and compares false, leaving the decision to the other stress.
  for (const auto& c : cases) {
    CStressData last;
    last.sigmaB = c.lastB;
    last.sigmaM = c.lastM;
    EXPECT_EQ(last.isNeed2Add(c.sigmaB, c.sigmaM, 5.0, 5.0), c.expected)
        << "point (" << c.lastB << ", " << c.lastM << "), sample (" << c.sigmaB << ", " << c.sigmaM
        << ")";
  }
  // A NaN threshold never asks for a point.
  CStressData last;
  last.sigmaB = 10.0;
  last.sigmaM = 20.0;
  EXPECT_FALSE(last.isNeed2Add(100.0, 100.0, kNaN, kNaN));
}

TEST(StressReportTest, SelectsTheSevenSeriesOnlyAfterInit) {
  ScopedTimeZone zone("UTC");
  CStressReport report;
  for (const std::string& name : kSelectedNames) EXPECT_FALSE(report.isNeedParam(name));

  report.init();
  EXPECT_TRUE(report.get_Enabled());
  for (const std::string& name : kSelectedNames) EXPECT_TRUE(report.isNeedParam(name)) << name;
  // Near misses: one digit changed, the leading "10" dropped, or nothing at all. Names must match
  // as a whole.
  for (const char* name : {"10JEC11SB901", "10JEC21SB911", "10JEF10SB911", "JEC21SB901", ""}) {
    EXPECT_FALSE(report.isNeedParam(name)) << name;
  }
  EXPECT_EQ(report.get_ParamPoints().size(), kSelectedNames.size());
}

// Local midnight comes earlier in UTC the further east the zone lies: Moscow's times are 10800
// seconds below the UTC row, Berlin's 3600. Applying summer time in Berlin would make that 7200.
TEST(StressReportTest, ReportTimesAreStandardLocalTime) {
  // 2018-08-20 00:00:01, 2018-08-22 00:00:01 and 2018-09-02 01:10:01 read
  // as standard time: in Berlin that is UTC+1 although August is summer time.
  const struct {
    const char* zone;
    std::vector<std::int64_t> times;
  } cases[] = {
      {"UTC", {1534723201, 1534896001, 1535850601}},
      {"Europe/Moscow", {1534712401, 1534885201, 1535839801}},
      {"Europe/Berlin", {1534719601, 1534892401, 1535847001}},
  };
  for (const auto& c : cases) {
    ScopedTimeZone zone(c.zone);
    CStressReport report;
    report.init();
    EXPECT_EQ(report.get_ReportTimes(), c.times) << c.zone;

    // A second init appends the times again and keeps the names.
    report.init();
    // Three times become six, in the same order, while the series stay at seven.
    std::vector<std::int64_t> twice = c.times;
    twice.insert(twice.end(), c.times.begin(), c.times.end());
    EXPECT_EQ(report.get_ReportTimes(), twice) << c.zone;
    EXPECT_EQ(report.get_ParamPoints().size(), kSelectedNames.size());
  }
}

TEST(StressReportTest, NoTimeIsWantedSoNothingIsStored) {
  ScopedTimeZone zone("Europe/Moscow");
  CStressReport report;
  report.init();
  CStressData point;
  // Even the report's own times are refused, so addData() returns 0 for a selected series.
  for (std::int64_t time : report.get_ReportTimes()) {
    EXPECT_FALSE(report.isNeedTime(time));
    point.time = time;
    EXPECT_EQ(report.addData("10JEC21SB901", point), 0u);
  }
  for (std::int64_t time : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1709791502}}) {
    EXPECT_FALSE(report.isNeedTime(time));
  }
  EXPECT_EQ(report.addData("10JEC11SB901", point), 0u);

  CStressReport disabled;
  EXPECT_EQ(disabled.addData("10JEC21SB901", point), 0u);

  // The return value alone would not show that the lists stayed empty.
  for (const auto& [name, points] : report.get_ParamPoints()) EXPECT_TRUE(points.empty()) << name;
}

TEST(StressReportTest, AllCalculatedOnlyWhenEverySeriesHasOnePointPerTime) {
  CStressReport never;
  // With no series there is nothing to fall short, so the check passes; the getter then repeats
  // its result.
  EXPECT_TRUE(never.checkAllCalc());  // no series and no times
  EXPECT_TRUE(never.get_AllCalculated());

  ScopedTimeZone zone("UTC");
  CStressReport report;
  report.init();
  EXPECT_FALSE(report.checkAllCalc());  // seven empty lists against three times
  EXPECT_FALSE(report.get_AllCalculated());
}

TEST(StressReportTest, ClearKeepsNamesTimesAndFlags) {
  ScopedTimeZone zone("UTC");
  CStressReport report;
  report.init();
  // A copy, so that the comparison after clear() does not depend on the report's own list.
  const std::vector<std::int64_t> times = report.get_ReportTimes();
  report.clear();
  EXPECT_TRUE(report.get_Enabled());
  EXPECT_EQ(report.get_ReportTimes(), times);
  for (const std::string& name : kSelectedNames) EXPECT_TRUE(report.isNeedParam(name));

  CStressReport never;
  // Checking a report without series is the short way to a true flag, which clear() must then
  // leave alone.
  never.checkAllCalc();
  never.clear();
  EXPECT_TRUE(never.get_AllCalculated());
}

}  // namespace
