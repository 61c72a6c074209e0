// stress_charts --summary on a year of stored days: a named day's line is the
// one the whole listing gives it, and the same with only a month stored.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/tests/year_history.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;
using namespace resultstest;

constexpr const char* kZone = "TZ=Asia/Kolkata";  // +05:30: UTC days straddle local midnight

struct SRun {
  int exitCode = -1;
  std::string output, errors;
};

SRun summary(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {STRESS_CHARTS_BIN, "--summary"});
  ChildProcess program(arguments, {{kZone}, false});
  EXPECT_TRUE(program.wait(std::chrono::seconds(120)));
  return {program.exitCode(), program.output(), program.errors()};
}

TEST(LongHistory, ANamedDayIsSummedUpAsInTheWholeListingWhateverIsStoredBefore) {
  TempDir dir;
  const std::string year = dir / "year.sqlite";
  const std::string month = dir / "month.sqlite";
  writeHistory(year, 0);
  writeHistory(month, kMonthStart);
  const SRun all = summary({year});
  ASSERT_EQ(all.exitCode, 0) << all.errors;
  const std::vector<std::string> lines = testsupport::lines(all.output);
  // Every UTC day with records gives its local day and the next one its
  // last record: the whole year, the gap left out but for its first day.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kHistoryEnd + 1 - 3));

  testsupport::ScopedTimeZone zone("Asia/Kolkata");
  for (const std::int64_t utcDay : {kStretchDay + 1, kDenseDay, kGapFirstDay, kGapEndDay}) {
    const std::string day = localDayOf(dayStartUtc(utcDay) + 43200)->text();
    SCOPED_TRACE(day);
    std::string expected;
    for (const std::string& line : lines) {
      if (line.rfind(day, 0) == 0) expected = line + "\n";
    }
    ASSERT_FALSE(expected.empty());
    for (const std::string& path : {year, month}) {
      const SRun one = summary({path, "--day", day});
      EXPECT_EQ(one.exitCode, 0) << one.errors;
      EXPECT_EQ(one.output, expected);
    }
  }
  const std::string inGap = localDayOf(dayStartUtc(kGapFirstDay + 2) + 43200)->text();
  const SRun none = summary({year, "--day", inGap});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.errors.find("no records of " + inGap + " in " + year), std::string::npos)
      << none.errors;
}

}  // namespace
