// Gaps in a day's samples: stretches with no sample that are longer than a
// few typical sample steps. Charts break their lines there instead of
// drawing a straight line across hours nobody measured.
#pragma once

#include <limits>
#include <vector>

// Gaps are stretches longer than this many typical steps.
inline constexpr double kGapSteps = 3.0;

struct SSampleGap {
  double from = 0;  // time of the last sample before the gap
  double to = 0;    // time of the first sample after it
  double length() const { return to - from; }
};

// The median spacing of consecutive samples (0 with fewer than two). The
// median, so a few gaps or bursts do not move it.
double typicalStep(const std::vector<double>& times);

// Every spacing longer than kGapSteps typical steps, in time order.
std::vector<SSampleGap> findGaps(const std::vector<double>& times, double step);

// The longest spacing still drawn as a line for this step; with no step
// known (0) no spacing is a gap.
inline double longestJoinedSpacing(double step) {
  return step > 0 ? step * kGapSteps : std::numeric_limits<double>::infinity();
}
