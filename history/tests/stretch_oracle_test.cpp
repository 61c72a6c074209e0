#include "history/tests/stretch_oracle.h"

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
  double step;
  // start, end, peak, peakTime, samples, lastOver, endedBy
  std::vector<SExceedance> expected;
};

constexpr EEventEnd kUnder = EEventEnd::kBackUnder;
constexpr EEventEnd kGap = EEventEnd::kGap;
constexpr EEventEnd kEnd = EEventEnd::kEndOfData;

// Ends follow the one rule: the sample that ended the stretch, or the last
// sample over the limit plus a step where a gap or the end of the samples
// cut it.
TEST(FindExceedances, StretchesOfKnownDaySeries) {
  const std::vector<SCase> cases = {
      {"no sample over", {0, 1, 2}, {100, 558, 557.9}, 1, {}},
      {"over from the first sample",
       {0, 5, 10, 15},
       {600, 610, 500, 500},
       5,
       {{0, 10, 610, 5, 2, 5, kUnder}}},
      {"over at the last sample only",
       {0, 5, 10},
       {500, 500, 559},
       5,
       {{10, 15, 559, 10, 1, 10, kEnd}}},
      {"the whole day over", {0, 5, 10}, {700, 800, 700}, 5, {{0, 15, 800, 5, 3, 10, kEnd}}},
      {"a value at the limit ends a stretch",
       {0, 5, 10, 15},
       {560, 558, 560, 561},
       5,
       {{0, 5, 560, 0, 1, 0, kUnder}, {10, 20, 561, 15, 2, 15, kEnd}}},
      {"chattering around the limit",
       {0, 1, 2, 3, 4, 5},
       {559, 557, 559, 557, 559, 557},
       1,
       {{0, 1, 559, 0, 1, 0, kUnder}, {2, 3, 559, 2, 1, 2, kUnder}, {4, 5, 559, 4, 1, 4, kUnder}}},
      {"NaN inside a stretch ends it",
       {0, 5, 10, 15, 20},
       {600, 650, kNaN, 640, 500},
       5,
       {{0, 10, 650, 5, 2, 5, kUnder}, {15, 20, 640, 15, 1, 15, kUnder}}},
      {"NaN before any stretch is no stretch",
       {0, 5, 10},
       {kNaN, kNaN, 600},
       5,
       {{10, 15, 600, 10, 1, 10, kEnd}}},
      {"the first time of a repeated peak",
       {0, 5, 10},
       {620, 590, 620},
       5,
       {{0, 15, 620, 0, 3, 10, kEnd}}},
      {"a gap in the samples ends a stretch",
       {0, 5, 10, 100, 105},
       {600, 600, 600, 600, 500},
       5,
       {{0, 15, 600, 0, 3, 10, kGap}, {100, 105, 600, 100, 1, 100, kUnder}}},
      {"spacing at the gap threshold still joins",
       {0, 15, 30},
       {600, 600, 600},
       5,
       {{0, 35, 600, 0, 3, 30, kEnd}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = stretchoracle::findExceedances(c.times, c.values, 558.0, c.step);
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].start, c.expected[i].start) << "stretch " << i;
      EXPECT_EQ(found[i].end, c.expected[i].end) << "stretch " << i;
      EXPECT_EQ(found[i].peak, c.expected[i].peak) << "stretch " << i;
      EXPECT_EQ(found[i].peakTime, c.expected[i].peakTime) << "stretch " << i;
      EXPECT_EQ(found[i].samples, c.expected[i].samples) << "stretch " << i;
      EXPECT_EQ(found[i].lastOver, c.expected[i].lastOver) << "stretch " << i;
      EXPECT_EQ(found[i].endedBy, c.expected[i].endedBy) << "stretch " << i;
    }
  }
}

}  // namespace
