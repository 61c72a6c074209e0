#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/testing/scoped_time_zone.h"
#include "history/day_series.h"
#include "history/tests/stretch_oracle.h"

namespace {

using testsupport::ScopedTimeZone;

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
  const auto evening = stretchoracle::findExceedances(days[0].times, days[0].sigmaR[0], 558);
  const auto morning = stretchoracle::findExceedances(days[1].times, days[1].sigmaR[0], 558);
  ASSERT_EQ(evening.size(), 1u);
  ASSERT_EQ(morning.size(), 1u);
  EXPECT_EQ(localClockText(first->start + static_cast<std::int64_t>(evening[0].start)), "23:30:00");
  EXPECT_EQ(localClockText(first->start + static_cast<std::int64_t>(evening[0].end)), "23:50:00");
  EXPECT_EQ(morning[0].start, 0);
  EXPECT_EQ(morning[0].end, 2400);  // the sample under the limit ended it
}

}  // namespace
