#include "stress_charts/over_limit_time.h"

double overLimitSeconds(const std::vector<SExceedance>& stretches, double step) {
  double samples = 0;
  for (const SExceedance& stretch : stretches) samples += stretch.samples;
  return samples * step;
}
