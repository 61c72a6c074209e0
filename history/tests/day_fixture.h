// A small report day with every feature a chart page must show: a sample a
// minute, a half-hour gap at 03:00, missing values of one node at 10:00,
// 10JEC11SR901 over the limit from 14:00 to 14:40 and 10JEC32SR901 from
// 23:20 to the day's end.
#pragma once

#include <cmath>

#include "history/day_series.h"

namespace dayfixture {

inline constexpr int kOverFrom = 14 * 3600, kOverTo = 14 * 3600 + 40 * 60;
inline constexpr int kLateOverFrom = 23 * 3600 + 20 * 60;
inline constexpr int kGapFrom = 3 * 3600, kGapTo = 3 * 3600 + 30 * 60;

inline SDaySeries sampleDay(const SLocalDay& day) {
  SDaySeries series{day, {}, {}};
  for (int s = 0; s < day.length(); s += 60) {
    if (s > kGapFrom && s < kGapTo) continue;
    std::array<SNodeValues, kResultNodeCount> nodes{};
    for (int n = 0; n < kResultNodeCount; ++n) {
      nodes[n].sigmaR = 300 + 6 * n + 80 * std::sin(s / 7000.0 + n);
    }
    if (s >= kOverFrom && s <= kOverTo) nodes[0].sigmaR = 600 + (s - kOverFrom) / 60.0;
    if (s >= kLateOverFrom) nodes[14].sigmaR = 590;
    if (s >= 10 * 3600 && s <= 10 * 3600 + 600) nodes[5].sigmaR = std::nan("");
    series.add(day.start + s, 0, nodes);
  }
  return series;
}

}  // namespace dayfixture
