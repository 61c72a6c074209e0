// Durations as every table and page writes them (the end tables, the event
// listing and the pages pin these texts byte for byte).
#include "common/duration_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(DurationText, WholeSecondsAsHoursMinutesSeconds) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0:00:00"},
      {59.4, "0:00:59"},
      {59.5, "0:01:00"},  // rounded, not cut
      {3599.6, "1:00:00"},
      {1950, "0:32:30"},
      {90061, "25:01:01"},  // sums of stretches pass a
                            // day
      {1e9, "277777:46:40"},
      {std::nan(""), "-"},
      {-1, "-"},
      {inf, "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
}
