#include "history/sample_gaps.h"

#include <algorithm>

double typicalStep(const std::vector<double>& times) {
  if (times.size() < 2) return 0;
  std::vector<double> spacings;
  spacings.reserve(times.size() - 1);
  for (std::size_t i = 1; i < times.size(); ++i) spacings.push_back(times[i] - times[i - 1]);
  auto middle = spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2);
  std::nth_element(spacings.begin(), middle, spacings.end());
  return *middle;
}

std::vector<SSampleGap> findGaps(const std::vector<double>& times, double step) {
  std::vector<SSampleGap> gaps;
  if (step <= 0) return gaps;
  const double longest = longestJoinedSpacing(step);
  for (std::size_t i = 1; i < times.size(); ++i) {
    if (times[i] - times[i - 1] > longest) gaps.push_back({times[i - 1], times[i]});
  }
  return gaps;
}
