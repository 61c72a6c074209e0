#include "history/summary_line.h"

#include <cmath>
#include <cstdio>

namespace {

std::string wholeSeconds(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f", std::round(seconds));
  return buffer;
}

std::string clockAt(const SLocalDay& day, double time) {
  return localClockText(day.start + static_cast<std::int64_t>(std::floor(time)));
}

}  // namespace

std::string summaryLine(const SLocalDay& day, const SDayAnalysis& analysis) {
  const bool any = analysis.samples > 0;
  char step[32];
  std::snprintf(step, sizeof step, "%g", analysis.step);
  std::string line = day.text();
  line += " first=" + (any ? clockAt(day, analysis.first) : std::string("-"));
  line += " last=" + (any ? clockAt(day, analysis.last) : std::string("-"));
  line += " samples=" + std::to_string(analysis.samples);
  line += " step_s=" + std::string(step);
  line += " gaps=" + std::to_string(analysis.gaps.size());
  line += " gap_s=" + wholeSeconds(analysis.gapTime());
  std::string over;
  for (int n = 0; n < kResultNodeCount; ++n) {
    const SNodeDay& node = analysis.nodes[n];
    if (node.stretchesStarted() == 0) continue;
    if (!over.empty()) over += ',';
    over += std::string(kResultNodes[n].sigmaRName) + ':' + wholeSeconds(node.timeOver());
  }
  line += " over=" + (over.empty() ? std::string("none") : over);
  return line;
}
