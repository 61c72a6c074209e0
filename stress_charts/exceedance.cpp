#include "stress_charts/exceedance.h"

std::vector<SExceedance> findExceedances(const std::vector<double>& times,
                                         const std::vector<double>& values, double limit,
                                         double maxSpacing) {
  std::vector<SExceedance> stretches;
  bool open = false;
  for (std::size_t i = 0; i < times.size() && i < values.size(); ++i) {
    const double value = values[i];
    if (open && times[i] - stretches.back().end > maxSpacing) open = false;
    // NaN compares false: it ends a stretch like a value at the limit.
    if (!(value > limit)) {
      open = false;
      continue;
    }
    if (!open) {
      stretches.push_back({times[i], times[i], value, times[i], 0});
      open = true;
    }
    SExceedance& stretch = stretches.back();
    stretch.end = times[i];
    ++stretch.samples;
    if (value > stretch.peak) {
      stretch.peak = value;
      stretch.peakTime = times[i];
    }
  }
  return stretches;
}
