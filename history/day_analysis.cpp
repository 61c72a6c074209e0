#include "history/day_analysis.h"

double SNodeDay::timeOver() const {
  double total = 0;
  for (const auto& stretch : stretches) {
    if (stretch.startsInDay) total += stretch.duration();
  }
  return total;
}

int SNodeDay::stretchesStarted() const {
  int count = 0;
  for (const auto& stretch : stretches) count += stretch.startsInDay ? 1 : 0;
  return count;
}

double SDayAnalysis::gapTime() const {
  double total = 0;
  for (const auto& gap : gaps) total += gap.length();
  return total;
}

int SDayAnalysis::nodesOver() const {
  int count = 0;
  for (const auto& node : nodes) count += node.stretchesStarted() > 0 ? 1 : 0;
  return count;
}

double SDayAnalysis::timeOver() const {
  double total = 0;
  for (const auto& node : nodes) total += node.timeOver();
  return total;
}

SDayAnalysis analyzeDay(const SDaySeries& series) {
  SDayAnalysis analysis;
  analysis.samples = series.size();
  if (series.times.empty()) return analysis;
  analysis.first = series.times.front();
  analysis.last = series.times.back();
  analysis.step = typicalStep(series.times);
  analysis.gaps = findGaps(series.times, analysis.step);
  for (int n = 0; n < kResultNodeCount; ++n) {
    const auto& values = series.sigmaR[n];
    SNodeDay& node = analysis.nodes[n];
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double value = values[i];
      if (std::isinf(value)) {
        // An infinite value would hide the node's real peak: it is kept
        // apart, with its time.
        if (node.infinity == 0 || (node.infinity < 0 && value > 0)) {
          node.infinity = value;
          node.infinityTime = series.times[i];
        }
      } else if (value > node.maximum || (std::isnan(node.maximum) && !std::isnan(value))) {
        node.maximum = value;
        node.maximumTime = series.times[i];
      }
    }
  }
  return analysis;
}
