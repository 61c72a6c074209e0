#include "history/summary_line.h"

#include <gtest/gtest.h>

#include "common/testing/scoped_time_zone.h"
#include "history/tests/day_fixture.h"
#include "history/tests/stretch_oracle.h"

namespace {

TEST(SummaryLine, NamesTheDaysFactsInAFixedOrder) {
  testsupport::ScopedTimeZone zone("America/New_York");
  const auto day = parseLocalDay("2026-03-01");
  ASSERT_TRUE(day);
  const auto series = dayfixture::sampleDay(*day);
  EXPECT_EQ(summaryLine(*day, stretchoracle::analyzeWithStretches(series)),
            "2026-03-01 first=00:00:00 last=23:59:00 samples=1411 step_s=60 "
            "gaps=1 gap_s=1800 "
            "over=10JEC11SR901:2460,10JEC32SR901:2400");
}

TEST(SummaryLine, ADayWithoutSamplesOrStretches) {
  testsupport::ScopedTimeZone zone("UTC");
  const auto day = parseLocalDay("2026-03-02");
  ASSERT_TRUE(day);
  EXPECT_EQ(summaryLine(*day, stretchoracle::analyzeWithStretches(SDaySeries{*day, {}, {}})),
            "2026-03-02 first=- last=- samples=0 step_s=0 gaps=0 gap_s=0 over=none");

  SDaySeries series{*day, {}, {}};
  std::array<SNodeValues, kResultNodeCount> nodes{};
  for (auto& node : nodes) node.sigmaR = 558;  // at the limit is not over it
  for (int s = 0; s < 10; ++s) series.add(day->start + 3600 + s / 2, s % 2 * 500000000, nodes);
  EXPECT_EQ(summaryLine(*day, stretchoracle::analyzeWithStretches(series)),
            "2026-03-02 first=01:00:00 last=01:00:04 samples=10 step_s=0.5 "
            "gaps=0 gap_s=0 "
            "over=none");
}

}  // namespace
