/*
 * Walks a node's samples once with at most one stretch open, which is the last in the vector. The
 * close lambda sets its end through overLimitEnd, which is given the lastOver that the loop keeps
 * current.
 */
#include "stress_charts/exceedance.h"

#include "stress_charts/sample_gaps.h"

std::vector<SExceedance> findExceedances(const std::vector<double>& times,
                                         const std::vector<double>& values, double limit,
                                         double step) {
  std::vector<SExceedance> stretches;
  const bool gapsKnown = step > 0;
  const double longest = longestJoinedSpacing(step);
  bool open = false;
  auto close = [&](EEventEnd endedBy, double endingSample) {
    SExceedance& stretch = stretches.back();
    stretch.endedBy = endedBy;
    stretch.end = overLimitEnd(endedBy, endingSample, stretch.lastOver, step);
    open = false;
  };
  for (std::size_t i = 0; i < times.size() && i < values.size(); ++i) {
    const double value = values[i];
    // Tested before the value, so a sample over the limit after a gap closes the old stretch and
    // then opens its own. An open stretch implies an earlier sample, so i - 1 is in range.
    if (open && gapsKnown && times[i] - times[i - 1] > longest) close(EEventEnd::kGap, times[i]);
    // NaN compares false: it ends a stretch like a value at the limit.
    if (!(value > limit)) {
      if (open) close(EEventEnd::kBackUnder, times[i]);
      continue;
    }
    if (!open) {
      SExceedance stretch;
      stretch.start = times[i];
      stretch.peak = value;
      stretch.peakTime = times[i];
      stretches.push_back(stretch);
      open = true;
    }
    SExceedance& stretch = stretches.back();
    stretch.lastOver = times[i];
    ++stretch.samples;
    if (value > stretch.peak) {
      stretch.peak = value;
      stretch.peakTime = times[i];
    }
  }
  if (open) close(EEventEnd::kEndOfData, 0.0);
  return stretches;
}
