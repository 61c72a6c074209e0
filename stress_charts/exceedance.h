// Stretches of a node's SigmaR over the limit. A stretch runs from the first
// sample over the limit to the last one before a sample at or under it; a
// missing value (NaN) ends it, and so does a gap in the samples, since
// nothing is known of the node while nobody measured.
#pragma once

#include <limits>
#include <vector>

struct SExceedance {
  double start = 0;     // time of the first sample over the limit
  double end = 0;       // time of the last one
  double peak = 0;      // highest SigmaR of the stretch
  double peakTime = 0;  // its first time
  int samples = 0;      // samples in the stretch
  double duration() const { return end - start; }
};

// times ascending, values of the same length. Consecutive samples further
// apart than maxSpacing belong to different stretches.
std::vector<SExceedance> findExceedances(
    const std::vector<double>& times, const std::vector<double>& values, double limit,
    double maxSpacing = std::numeric_limits<double>::infinity());
