// The tests' own finding of stretches over the limit, from a day's samples
// alone: an oracle independent of the event log the writer keeps, which is
// the one source of stretches in production (history/day_history.h). Where
// they agree (history/tests/event_agreement_test.cpp) the log is right; the
// page tests draw days made here without a database.
//
// A stretch runs from the first sample over the limit until a sample at or
// under it; a missing value (NaN) ends it, and so does a gap in the
// samples. Its end follows the one rule of the history
// (result_recorder/over_limit_duration.h).
#pragma once

#include <vector>

#include "history/day_analysis.h"
#include "history/exceedance.h"
#include "history/sample_gaps.h"

namespace stretchoracle {

// times ascending, values of the same length; step is the typical step of
// the samples (0: unknown, no gaps). A spacing longer than kGapSteps steps
// ends a stretch, at its last sample plus a step, and so does the end of the
// samples; a sample not over the limit ends it at that sample's time.
inline std::vector<SExceedance> findExceedances(const std::vector<double>& times,
                                                const std::vector<double>& values, double limit,
                                                double step = 0) {
  std::vector<SExceedance> stretches;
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
    if (open && times[i] - times[i - 1] > longest) close(EEventEnd::kGap, times[i]);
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

// The day's analysis with each node's stretches found in its samples.
inline SDayAnalysis analyzeWithStretches(const SDaySeries& series, double limit = kSigmaRLimit) {
  SDayAnalysis analysis = analyzeDay(series);
  for (int n = 0; n < kResultNodeCount; ++n) {
    analysis.nodes[n].stretches =
        findExceedances(series.times, series.sigmaR[n], limit, analysis.step);
  }
  return analysis;
}

}  // namespace stretchoracle
