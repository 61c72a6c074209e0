#include "stress_charts/exceedance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const double kNaN = std::nan("");

struct SCase {
  std::string name;
  std::vector<double> times;
  std::vector<double> values;
  double maxSpacing;
  std::vector<SExceedance> expected;  // start, end, peak, peakTime, samples
};

double inf() { return std::numeric_limits<double>::infinity(); }

TEST(FindExceedances, StretchesOfKnownDaySeries) {
  const std::vector<SCase> cases = {
      {"no sample over", {0, 1, 2}, {100, 558, 557.9}, inf(), {}},
      {"over from the first sample",
       {0, 5, 10, 15},
       {600, 610, 500, 500},
       inf(),
       {{0, 5, 610, 5, 2}}},
      {"over at the last sample only", {0, 5, 10}, {500, 500, 559}, inf(), {{10, 10, 559, 10, 1}}},
      {"the whole day over", {0, 5, 10}, {700, 800, 700}, inf(), {{0, 10, 800, 5, 3}}},
      {"a value at the limit ends a stretch",
       {0, 5, 10, 15},
       {560, 558, 560, 561},
       inf(),
       {{0, 0, 560, 0, 1}, {10, 15, 561, 15, 2}}},
      {"chattering around the limit",
       {0, 1, 2, 3, 4, 5},
       {559, 557, 559, 557, 559, 557},
       inf(),
       {{0, 0, 559, 0, 1}, {2, 2, 559, 2, 1}, {4, 4, 559, 4, 1}}},
      {"NaN inside a stretch ends it",
       {0, 5, 10, 15, 20},
       {600, 650, kNaN, 640, 500},
       inf(),
       {{0, 5, 650, 5, 2}, {15, 15, 640, 15, 1}}},
      {"NaN before any stretch is no stretch",
       {0, 5, 10},
       {kNaN, kNaN, 600},
       inf(),
       {{10, 10, 600, 10, 1}}},
      {"the first time of a repeated peak",
       {0, 5, 10},
       {620, 590, 620},
       inf(),
       {{0, 10, 620, 0, 3}}},
      {"a gap in the samples ends a stretch",
       {0, 5, 10, 100, 105},
       {600, 600, 600, 600, 500},
       15,
       {{0, 10, 600, 0, 3}, {100, 100, 600, 100, 1}}},
      {"spacing at the gap threshold still joins",
       {0, 15, 30},
       {600, 600, 600},
       15,
       {{0, 30, 600, 0, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = findExceedances(c.times, c.values, 558.0, c.maxSpacing);
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].start, c.expected[i].start) << "stretch " << i;
      EXPECT_EQ(found[i].end, c.expected[i].end) << "stretch " << i;
      EXPECT_EQ(found[i].peak, c.expected[i].peak) << "stretch " << i;
      EXPECT_EQ(found[i].peakTime, c.expected[i].peakTime) << "stretch " << i;
      EXPECT_EQ(found[i].samples, c.expected[i].samples) << "stretch " << i;
    }
  }
}

}  // namespace
