// The last hour of SigmaR per node as small SVG charts.
#include <algorithm>
#include <cmath>
#include <vector>

#include "history/sample_gaps.h"
#include "history/thinning.h"
#include "stress_charts/page_markup.h"
#include "stress_view/now_page.h"
#include "stress_view/now_page_parts.h"
#include "stress_view/view_text.h"

namespace {

using namespace nowpage;

// The chart of one node: the hour before the newest record, the limit
// dashed, lines broken at missing values and gaps as on the day pages.
constexpr int kChartLeft = 34, kChartTop = 16, kChartPlotWidth = 150, kChartPlotHeight = 56;
constexpr int kChartWidth = kChartLeft + kChartPlotWidth + 8;
constexpr int kChartHeight = kChartTop + kChartPlotHeight + 16;

// The record times of the window as the thinning wants them (from its
// start), and the longest spacing still drawn as a line: the same for every
// node's chart.
struct SChartTimes {
  std::vector<double> times;
  double maxSpacing = 0;
};

SChartTimes chartTimes(const SLiveSnapshot& snapshot) {
  const double start = snapshot.newestTime() - kWindowSeconds;
  SChartTimes chart;
  chart.times.reserve(snapshot.windowTimes.size());
  for (double t : snapshot.windowTimes) chart.times.push_back(t - start);
  chart.maxSpacing = longestJoinedSpacing(typicalStep(chart.times));
  return chart;
}

void writeChart(std::string& out, const SLiveSnapshot& snapshot, const SChartTimes& chart, int n,
                double low, double high, double limit) {
  const double end = snapshot.newestTime();
  const double start = end - kWindowSeconds;
  auto x = [&](double t) {
    return kChartLeft + std::clamp((t - start) / kWindowSeconds, 0.0, 1.0) * kChartPlotWidth;
  };
  auto y = [&](double v) {
    double share = (v - low) / (high - low);
    if (std::isnan(share)) share = v > low ? 1 : 0;
    return kChartTop + kChartPlotHeight - std::clamp(share, 0.0, 1.0) * kChartPlotHeight;
  };
  const SResultNode& node = kResultNodes[n];
  out += "<svg class=\"chart\" width=\"" + std::to_string(kChartWidth) + "\" height=\"" +
         std::to_string(kChartHeight) + "\" role=\"img\" data-node=\"" +
         std::string(node.sigmaRName) + "\"><title>" + std::string(node.sigmaRName) +
         ", last hour</title><rect class=\"plot\" x=\"" + std::to_string(kChartLeft) + "\" y=\"" +
         std::to_string(kChartTop) + "\" width=\"" + std::to_string(kChartPlotWidth) +
         "\" height=\"" + std::to_string(kChartPlotHeight) + "\"/>";
  const double ly = y(limit);
  out += "<line class=\"limit\" x1=\"" + std::to_string(kChartLeft) + "\" y1=\"" +
         formattedNumber(ly, "%.1f") + "\" x2=\"" + std::to_string(kChartLeft + kChartPlotWidth) +
         "\" y2=\"" + formattedNumber(ly, "%.1f") + "\"/>";
  out += "<text class=\"tick\" x=\"2\" y=\"11\">MPa</text>";
  for (double v : {low, high}) {
    out += "<text class=\"tick\" x=\"" + std::to_string(kChartLeft - 3) + "\" y=\"" +
           formattedNumber(y(v) + 3.5, "%.1f") + "\" text-anchor=\"end\">" + shortNumber(v, 0) +
           "</text>";
  }
  for (const auto& line : thinToColumns(chart.times, snapshot.windowSigmaR[n], kWindowSeconds,
                                        kChartPlotWidth, chart.maxSpacing)) {
    if (line.size() == 1) {
      out += "<circle class=\"dot\" cx=\"" + formattedNumber(x(start + line[0].time), "%.1f") +
             "\" cy=\"" + formattedNumber(y(line[0].value), "%.1f") + "\" r=\"1.3\"/>";
      continue;
    }
    out += "<polyline class=\"series\" points=\"";
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i > 0) out += ' ';
      out += formattedNumber(x(start + line[i].time), "%.1f") + "," +
             formattedNumber(y(line[i].value), "%.1f");
    }
    out += "\"/>";
  }
  out += "<text class=\"tick\" x=\"" + std::to_string(kChartLeft) + "\" y=\"" +
         std::to_string(kChartTop + kChartPlotHeight + 12) + "\">" + clockOf(start) +
         "</text><text class=\"tick\" x=\"" + std::to_string(kChartLeft + kChartPlotWidth) +
         "\" y=\"" + std::to_string(kChartTop + kChartPlotHeight + 12) + "\" text-anchor=\"end\">" +
         clockOf(end) + "</text>";
  const bool over = snapshot.states[n].over;
  out += "<text class=\"title\" x=\"" + std::to_string(kChartLeft) + "\" y=\"11\">" +
         std::string(node.sigmaRName) + "</text><text class=\"note" + (over ? " over" : "") +
         "\" x=\"" + std::to_string(kChartLeft + kChartPlotWidth) +
         "\" y=\"11\" text-anchor=\"end\">" + stressText(snapshot.newest.nodes[n].sigmaR) +
         "</text></svg>";
}

}  // namespace

std::string renderChartsFragment(const SLiveSnapshot& snapshot, double limit) {
  if (!snapshot.hasRecord) return "<p>No records to chart.</p>";
  // One stress axis for all charts, from a little under the hour's lowest
  // value to a little over the higher of the limit and its highest value:
  // the charts are there to show movement near the limit, not the way up
  // from zero.
  double low = limit, high = limit;
  for (const auto& values : snapshot.windowSigmaR) {
    for (double v : values) {
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  high = std::ceil((high + 10) / 50) * 50;
  low = std::floor((low - 10) / 50) * 50;
  std::string out;
  out.reserve(64 * 1024);
  const SChartTimes chart = chartTimes(snapshot);
  out += "<div class=\"charts\">";
  for (const SPlantGroup& group : plantGroups()) {
    out += "<div class=\"chart-group\"><h3>" + group.title + "</h3>";
    for (int n : group.nodes) writeChart(out, snapshot, chart, n, low, high, limit);
    out += "</div>";
  }
  out += "</div>";
  return out;
}
