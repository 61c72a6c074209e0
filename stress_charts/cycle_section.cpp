/*
 * Renders the cycle figures as page markup: a table with a row per node, followed by a small SVG
 * histogram for each node that has closed cycles, and a separate table of the usage to date. An
 * empty curve name in the day's figures means that no usage was computed and drops its column and
 * the curve's line. Names and hashes of curves are escaped before they enter the markup.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "stress_charts/day_cycles.h"
#include "stress_charts/page_markup.h"

namespace {

constexpr int kBarsLeft = 34;
constexpr int kBarsWidth = 200;
constexpr int kBarsTop = 16;
constexpr int kBarsHeight = 60;
// The drawing follows from the plot area plus margins for the labels: 34 + 200 + 10 = 244 wide and
// 16 + 60 + 30 = 106 high.
constexpr int kHistogramWidth = kBarsLeft + kBarsWidth + 10;
constexpr int kHistogramHeight = kBarsTop + kBarsHeight + 30;

// The format must take exactly one double; text beyond 47 characters is cut off.
std::string number(double value, const char* format) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A node's range histogram: bar heights on a log scale of the count, since
// a day holds thousands of small cycles and a few large ones.
std::string histogram(const SResultNode& node, const SNodeCycles& cycles) {
  // The largest upper edge and the largest count set the two scales, so each node's histogram has
  // its own and bars of different nodes cannot be compared by size.
  double top = 0;
  std::int64_t most = 0;
  for (const SCycleBar& bar : cycles.bars) {
    top = std::max(top, bar.rangeTo);
    most = std::max(most, bar.count);
  }
  std::string out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kHistogramWidth) +
      "\" height=\"" + std::to_string(kHistogramHeight) + "\" viewBox=\"0 0 " +
      std::to_string(kHistogramWidth) + ' ' + std::to_string(kHistogramHeight) +
      "\" role=\"img\"><title>" + std::string(node.sigmaRName) + " cycles by range</title>";
  out += "<rect class=\"plot\" x=\"" + std::to_string(kBarsLeft) + "\" y=\"" +
         std::to_string(kBarsTop) + "\" width=\"" + std::to_string(kBarsWidth) + "\" height=\"" +
         std::to_string(kBarsHeight) + "\"/>";
  // Both are divisors further down, the count through its logarithm; without bars the frame and
  // labels are still drawn.
  if (top > 0 && most > 0) {
    // Adding 1 keeps a single cycle visible, as log10(1) would give it no height. With a largest
    // count of 999 the scale is 3, so a count of 9 is drawn 1/3 of 60 = 20 high.
    const double scale = std::log10(static_cast<double>(most) + 1);
    for (const SCycleBar& bar : cycles.bars) {
      if (bar.count <= 0) continue;
      const double x = kBarsLeft + bar.rangeFrom / top * kBarsWidth;
      // At least one unit wide, so that a narrow bin on a wide scale does not vanish.
      const double width = std::max(1.0, (bar.rangeTo - bar.rangeFrom) / top * kBarsWidth);
      const double height = std::log10(static_cast<double>(bar.count) + 1) / scale * kBarsHeight;
      // SVG counts y downwards, so a bar starts at the base line minus its height: a height of 20
      // starts at 16 + 60 - 20 = 56.
      out += "<rect class=\"bar\" x=\"" + number(x, "%.1f") + "\" y=\"" +
             number(kBarsTop + kBarsHeight - height, "%.1f") + "\" width=\"" +
             number(width, "%.1f") + "\" height=\"" + number(height, "%.1f") + "\"><title>" +
             shortNumber(bar.rangeFrom, 3) + " to " + shortNumber(bar.rangeTo, 3) +
             " MPa: " + std::to_string(bar.count) + "</title></rect>";
    }
  }
  const std::string bottom = std::to_string(kBarsTop + kBarsHeight + 12);
  out += "<text class=\"tick\" x=\"" + std::to_string(kBarsLeft) + "\" y=\"" + bottom +
         "\" text-anchor=\"middle\">0</text>";
  out += "<text class=\"tick\" x=\"" + std::to_string(kBarsLeft + kBarsWidth) + "\" y=\"" + bottom +
         "\" text-anchor=\"middle\">" + shortNumber(top, 1) + "</text>";
  out += "<text class=\"tick\" x=\"" + std::to_string(kBarsLeft + kBarsWidth / 2) + "\" y=\"" +
         std::to_string(kBarsTop + kBarsHeight + 25) +
         "\" text-anchor=\"middle\">range (MPa)</text>";
  out += "<text class=\"tick\" x=\"" + std::to_string(kBarsLeft - 3) + "\" y=\"" +
         std::to_string(kBarsTop + 4) + "\" text-anchor=\"end\">" + std::to_string(most) +
         "</text>";
  out += "<text class=\"tick\" x=\"" + std::to_string(kBarsLeft - 3) + "\" y=\"" +
         std::to_string(kBarsTop + kBarsHeight) + "\" text-anchor=\"end\">1</text>";
  out += "<text class=\"title\" x=\"" + std::to_string(kBarsLeft) + "\" y=\"11\">" +
         std::string(node.sigmaRName) + "</text></svg>";
  return out;
}

std::string curveLine(const std::string& name, const std::string& sha256) {
  return "<p>Usage against the curve <q>" + escapeMarkup(name) + "</q> (SHA-256 <code>" +
         escapeMarkup(sha256) + "</code>), Miner's sum of count / N(K · range / 2 · " +
         "E<sub>curve</sub> / E<sub>material</sub>).</p>";
}

}  // namespace

// NaN stands for no figure and is shown as a dash, an exact zero as plain 0; other values get four
// significant digits, so 0.00123 becomes 1.230e-03.
std::string usageText(double usage) {
  if (std::isnan(usage)) return "-";
  if (usage == 0) return "0";
  return number(usage, "%.3e");
}

std::string renderCycleSection(const SDayCycles& cycles) {
  const bool withUsage = !cycles.curveName.empty();
  std::string out =
      "<h2>Stress cycles</h2><p>Closed rainflow cycles of SigmaR that ended in the "
      "day; those of at least " +
      shortNumber(cycles.significant, 3) +
      " MPa are significant and kept one by one, the others counted in bins of " +
      shortNumber(cycles.bin, 3) + " MPa.</p>";
  if (withUsage) out += curveLine(cycles.curveName, cycles.curveSha256);
  out +=
      "<table><thead><tr><th class=\"name\">node</th><th>closed cycles</th><th>significant</th>"
      "<th>largest range (MPa)</th>";
  if (withUsage) out += "<th>usage of the day</th>";
  out += "</tr></thead><tbody>";
  bool any = false;
  for (int n = 0; n < kResultNodeCount; ++n) {
    const SNodeCycles& node = cycles.nodes[n];
    any = any || node.closed > 0;
    // The "less than" sign marks a largest range known only as the upper edge of a bin, as set by
    // readDayCycles when the node has no significant cycle.
    out += "<tr><td class=\"name\">" + std::string(kResultNodes[n].sigmaRName) + "</td><td>" +
           std::to_string(node.closed) + "</td><td>" + std::to_string(node.significant) +
           "</td><td>" + (node.largestBelow ? "&lt; " : "") + stressText(node.largest) + "</td>";
    if (withUsage) out += "<td>" + usageText(node.usage) + "</td>";
    out += "</tr>";
  }
  out += "</tbody></table>";
  // The table is kept even when all its counts are zero; only the histograms are replaced by this
  // sentence.
  if (!any) return out + "<p>No closed cycles in the day.</p>";
  out += "<p>Cycles by range, a bar per bin (height: count, log scale):</p><div class=\"grid\">";
  for (int n = 0; n < kResultNodeCount; ++n) {
    if (cycles.nodes[n].closed > 0) out += histogram(kResultNodes[n], cycles.nodes[n]);
  }
  return out + "</div>";
}

std::string renderUsageSection(const SUsageToDate& usage) {
  std::string out = "<h2>Fatigue usage to date</h2>" +
                    curveLine(usage.curveName, usage.curveSha256) +
                    "<p>Closed: every closed cycle stored; residue: the open half cycles, as if "
                    "the history ended now.</p><table><thead><tr><th class=\"name\">node</th>"
                    "<th>closed</th><th>residue</th><th>total</th></tr></thead><tbody>";
  // A NaN in either part makes the total NaN, so the total shows a dash and not a partial sum.
  for (int n = 0; n < kResultNodeCount; ++n) {
    out += "<tr><td class=\"name\">" + std::string(kResultNodes[n].sigmaRName) + "</td><td>" +
           usageText(usage.closed[n]) + "</td><td>" + usageText(usage.residue[n]) + "</td><td>" +
           usageText(usage.closed[n] + usage.residue[n]) + "</td></tr>";
  }
  return out + "</tbody></table>";
}
