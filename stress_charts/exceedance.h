// Stretches of a node's SigmaR over the limit. A stretch runs from the first
// sample over the limit until a sample at or under it; a missing value (NaN)
// ends it, and so does a gap in the samples, since nothing is known of the
// node while nobody measured. How long it lasts follows the one rule of the
// results history (result_recorder/over_limit_duration.h), so the pages, the
// summary lines and the event log agree to the second.
#pragma once

#include <vector>

#include "result_recorder/over_limit_duration.h"

struct SExceedance {
  double start = 0;     // time of the first sample over the limit
  double end = 0;       // by the rule; the last sample over it while active
  double peak = 0;      // highest SigmaR of the stretch
  double peakTime = 0;  // its first time
  int samples = 0;      // samples in the stretch
  double lastOver = 0;  // time of its last sample over the limit
  EEventEnd endedBy = EEventEnd::kEndOfData;
  bool startsInDay = true;  // a stretch belongs to the day it starts in
  double duration() const { return end - start; }
};

// times ascending, values of the same length; step is the typical step of
// the samples (0: unknown, no gaps). A spacing longer than kGapSteps steps
// ends a stretch, at its last sample plus a step, and so does the end of the
// samples; a sample not over the limit ends it at that sample's time.
std::vector<SExceedance> findExceedances(const std::vector<double>& times,
                                         const std::vector<double>& values, double limit,
                                         double step = 0);
