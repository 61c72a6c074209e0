#include "history/sample_gaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SampleGaps, TypicalStepIsTheMedianSpacing) {
  EXPECT_EQ(typicalStep({}), 0);
  EXPECT_EQ(typicalStep({7}), 0);
  EXPECT_EQ(typicalStep({0, 5, 10, 15, 615, 620}),
            5);                                     // a long gap does not move it
  EXPECT_EQ(typicalStep({0, 1, 1.5, 2, 3, 4}), 1);  // nor a burst
  EXPECT_DOUBLE_EQ(typicalStep({0, 0.2, 0.4, 0.6}), 0.2);
}

TEST(SampleGaps, GapsAreSpacingsLongerThanThreeSteps) {
  struct SCase {
    std::string name;
    std::vector<double> times;
    std::vector<SSampleGap> expected;
  };
  const std::vector<SCase> cases = {
      {"regular samples", {0, 5, 10, 15, 20}, {}},
      {"three steps is no gap yet", {0, 5, 10, 25, 30, 35}, {}},
      {"a long stretch", {0, 5, 10, 26, 31, 36}, {{10, 26}}},
      {"two gaps", {0, 5, 10, 100, 105, 110, 115, 500, 505}, {{10, 100}, {115, 500}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto gaps = findGaps(c.times, typicalStep(c.times));
    ASSERT_EQ(gaps.size(), c.expected.size());
    for (std::size_t i = 0; i < gaps.size(); ++i) {
      EXPECT_EQ(gaps[i].from, c.expected[i].from);
      EXPECT_EQ(gaps[i].to, c.expected[i].to);
    }
  }
  EXPECT_TRUE(findGaps({0, 100}, 0).empty());  // no step known: nothing to compare with
}

}  // namespace
