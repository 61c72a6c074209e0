#include "history/thinning.h"

#include <algorithm>
#include <cmath>

std::vector<SChartLine> thinToColumns(const std::vector<double>& times,
                                      const std::vector<double>& values, double span, int columns,
                                      double maxSpacing) {
  std::vector<SChartLine> lines;
  if (columns < 1 || !(span > 0)) return lines;
  const std::size_t count = std::min(times.size(), values.size());
  auto columnOf = [&](double time) {
    const double scaled = std::floor(time / span * columns);
    return static_cast<int>(std::clamp(scaled, 0.0, static_cast<double>(columns - 1)));
  };

  SChartLine line;
  int column = -1;
  std::size_t low = 0, high = 0;
  bool haveColumn = false;
  auto flushColumn = [&]() {
    if (!haveColumn) return;
    const std::size_t first = std::min(low, high), second = std::max(low, high);
    line.push_back({times[first], values[first]});
    if (second != first) line.push_back({times[second], values[second]});
    haveColumn = false;
  };
  auto endLine = [&]() {
    flushColumn();
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
    column = -1;
  };

  double previousTime = 0;
  bool havePrevious = false;
  for (std::size_t i = 0; i < count; ++i) {
    const double value = values[i];
    if (std::isnan(value)) {
      endLine();
      havePrevious = false;
      continue;
    }
    if (havePrevious && times[i] - previousTime > maxSpacing) endLine();
    previousTime = times[i];
    havePrevious = true;
    const int here = columnOf(times[i]);
    if (here != column) {
      flushColumn();
      column = here;
    }
    if (!haveColumn) {
      low = high = i;
      haveColumn = true;
    } else {
      if (value < values[low]) low = i;
      if (value > values[high]) high = i;
    }
  }
  endLine();
  return lines;
}
