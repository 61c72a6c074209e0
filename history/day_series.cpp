#include "history/day_series.h"

void SDaySeries::add(std::int64_t sec, std::int64_t nsec,
                     const std::array<SNodeValues, kResultNodeCount>& nodes) {
  times.push_back(secondsOfDay(day, sec, nsec));
  for (int i = 0; i < kResultNodeCount; ++i) sigmaR[i].push_back(nodes[i].sigmaR);
}
