// Thins a day's series for drawing: of the samples that fall into one pixel
// column it keeps only the lowest and the highest (in time order), so every
// peak, every trough and every crossing of the limit stays where it was
// while a day of 86,400 samples becomes at most two points per column.
// Lines break at missing values and at gaps in the samples.
#pragma once

#include <limits>
#include <vector>

struct SChartPoint {
  double time = 0;
  double value = 0;
};

using SChartLine = std::vector<SChartPoint>;

// times ascending in [0, span); values of the same length (NaN = missing).
// Consecutive samples further apart than maxSpacing start a new line.
std::vector<SChartLine> thinToColumns(const std::vector<double>& times,
                                      const std::vector<double>& values, double span, int columns,
                                      double maxSpacing = std::numeric_limits<double>::infinity());
