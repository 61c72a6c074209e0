// Timing of the benchmarks that run against a floor: the CPU time of the
// benchmark's own thread (so that other work on the machine counts less)
// and the median of the day-by-day figures.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <vector>

inline double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
