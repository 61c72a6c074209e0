#include "stress_charts/day_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "history/thinning.h"
#include "stress_charts/page_markup.h"
#include "stress_charts/page_style.h"

namespace {

constexpr int kLeft = 40;  // room for the stress labels
constexpr int kTop = 20;   // room for the title
constexpr int kChartWidth = kLeft + kPlotWidth + 8;
constexpr int kChartHeight = kTop + kPlotHeight + 18;
// A node chattering around the limit can have thousands of stretches; the
// table lists the first of them, the maxima table counts them all.
constexpr std::size_t kMostStretchRows = 50;

// The stress axis of one node's chart: its values with the limit in view
// and a margin, with round gridline steps. Curves that live between 450 and
// 600 MPa fill the chart instead of a flat band of an axis from 0.
struct SStressAxis {
  // low and high are whole multiples of step, so the gridlines counted up from low fall on round
  // values.
  double low = 0;
  double high = 0;
  double step = 0;
};

// Starts from the limit, so a node without finite values still gets an axis. With values from 460
// to 560 and a limit of 500, the margin is 10 and the range 450 to 570; a quarter of that is 30,
// the first step to reach it is 50, and rounding outwards gives 450 to 600.
SStressAxis stressAxis(const std::vector<double>& values, double limit) {
  double low = limit, high = limit;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  // Values far beyond any stress (a failing sensor's 1e300) keep a finite
  // span: the chart then shows where they are, not their scale.
  constexpr double kWidest = 1e300;
  low = std::max(low, -kWidest);
  high = std::min(high, kWidest);
  // A flat series still gets a readable span around the limit.
  const double margin = std::max((high - low) * 0.06, 10.0);
  // The margin is 6 percent of the range but at least 10 MPa on each side. A series flat at a
  // limit of 500 gets 490 to 510, which also keeps the span that y() divides by above zero.
  low -= margin;
  high += margin;
  // Tries 1, 2, 2.5, 5, 10, 20, 25, 50 and so on until a step covers a quarter of the span. The
  // break only leaves the inner loop; the outer one then stops because step has reached wanted.
  double step = 1;
  const double wanted = (high - low) / 4;
  for (double magnitude = 1; step < wanted; magnitude *= 10) {
    for (double factor : {1.0, 2.0, 2.5, 5.0}) {
      step = factor * magnitude;
      if (step >= wanted) break;
    }
  }
  // Rounding outwards keeps the limit and the values inside the axis. As the span is at most four
  // steps before rounding, the axis has at most five intervals.
  return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

class CChartCanvas {
 public:
  CChartCanvas(double span, const SStressAxis& axis) : span_(span), axis_(axis) {}
  double x(double time) const { return kLeft + std::clamp(time / span_, 0.0, 1.0) * kPlotWidth; }
  double y(double value) const {
    double share = (value - axis_.low) / (axis_.high - axis_.low);
    if (std::isnan(share)) share = value > axis_.low ? 1 : 0;  // infinite values or axis
    return kTop + kPlotHeight - std::clamp(share, 0.0, 1.0) * kPlotHeight;
  }

 private:
  double span_;
  SStressAxis axis_;
};

class CPageText {
 public:
  CPageText& operator<<(std::string_view text) {
    out_ += text;
    return *this;
  }
  CPageText& operator<<(double number) {
    out_ += shortNumber(number, 1);
    return *this;
  }
  CPageText& operator<<(char c) {
    out_ += c;
    return *this;
  }
  CPageText& operator<<(int number) {
    out_ += std::to_string(number);
    return *this;
  }
  std::string& text() { return out_; }

 private:
  std::string out_;
};

std::string familyTitle(EResultNodeFamily family) {
  switch (family) {
    case EResultNodeFamily::kType1:
      return "Type-1 nodes";
    case EResultNodeFamily::kType2:
      return "Type-2 nodes";
    case EResultNodeFamily::kPipe:
      // The pipe family leaves the switch for the final return, so the function returns a string
      // on every path.
      break;
  }
  return "Connecting pipe";
}

std::string nodePlace(const SResultNode& node) {
  if (node.family == EResultNodeFamily::kPipe) return "pipe node " + std::to_string(node.node);
  return "loop " + std::to_string(node.loop) + " node " + std::to_string(node.node);
}

void writeChart(CPageText& page, const SDaySeries& series, const SDayAnalysis& analysis, int index,
                double limit) {
  const double span = static_cast<double>(series.day.length());
  const SStressAxis axis = stressAxis(series.sigmaR[index], limit);
  const CChartCanvas canvas(span, axis);
  const SResultNode& node = kResultNodes[index];
  const SNodeDay& day = analysis.nodes[index];
  page << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kChartWidth << "\" height=\""
       << kChartHeight << "\" viewBox=\"0 0 " << kChartWidth << ' ' << kChartHeight
       << "\" role=\"img\"><title>" << node.sigmaRName << ' ' << nodePlace(node) << "</title>";
  page << "<rect class=\"plot\" x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kPlotWidth
       << "\" height=\"" << kPlotHeight << "\"/>";
  // Gridlines: every three hours of the day, every step of stress.
  for (int hour = 3; hour < 24; hour += 3) {
    const double gx = canvas.x(secondsToLocalHour(series.day, hour));
    page << "<line class=\"gridline\" x1=\"" << gx << "\" y1=\"" << kTop << "\" x2=\"" << gx
         << "\" y2=\"" << kTop + kPlotHeight << "\"/>";
  }
  // Counted, so that absurd stored values (huge or infinite) cannot make it endless.
  for (int k = 0; k <= 12 && axis.low + k * axis.step <= axis.high + axis.step / 2; ++k) {
    const double v = axis.low + k * axis.step;
    const double gy = canvas.y(v);
    page << "<line class=\"gridline\" x1=\"" << kLeft << "\" y1=\"" << gy << "\" x2=\""
         << kLeft + kPlotWidth << "\" y2=\"" << gy << "\"/>";
    page << "<text class=\"tick\" x=\"" << kLeft - 4 << "\" y=\"" << gy + 3.5
         << "\" text-anchor=\"end\">" << shortNumber(v, 1) << "</text>";
  }
  for (const auto& gap : analysis.gaps) {
    page << "<rect class=\"gap-band\" x=\"" << canvas.x(gap.from) << "\" y=\"" << kTop
         << "\" width=\"" << canvas.x(gap.to) - canvas.x(gap.from) << "\" height=\"" << kPlotHeight
         << "\"><title>no samples " << dayClockText(series.day, gap.from) << " to "
         << dayClockText(series.day, gap.to) << "</title></rect>";
  }
  // Bands closer than a pixel are drawn as one, so a chattering node costs
  // at most a band per pixel; a stretch of one sample is still a pixel wide.
  for (std::size_t i = 0; i < day.stretches.size();) {
    const double from = canvas.x(day.stretches[i].start);
    double to = std::max(from + 1, canvas.x(day.stretches[i].end));
    for (++i; i < day.stretches.size() && canvas.x(day.stretches[i].start) < to + 1; ++i) {
      to = std::max(to, canvas.x(day.stretches[i].end));
    }
    page << "<rect class=\"over-band\" x=\"" << from << "\" y=\"" << kTop << "\" width=\""
         << to - from << "\" height=\"" << kPlotHeight << "\"/>";
  }
  const double ly = canvas.y(limit);
  page << "<line class=\"limit\" x1=\"" << kLeft << "\" y1=\"" << ly << "\" x2=\""
       << kLeft + kPlotWidth << "\" y2=\"" << ly << "\"/>";

  for (const auto& line : thinToColumns(series.times, series.sigmaR[index], span, kPlotWidth,
                                        longestJoinedSpacing(analysis.step))) {
    if (line.size() == 1) {
      page << "<circle class=\"dot\" cx=\"" << canvas.x(line[0].time) << "\" cy=\""
           << canvas.y(line[0].value) << "\" r=\"1.3\"/>";
      continue;
    }
    page << "<polyline class=\"series\" points=\"";
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i > 0) page << " ";
      char point[64];
      std::snprintf(point, sizeof point, "%.1f,%.1f", canvas.x(line[i].time),
                    canvas.y(line[i].value));
      page << point;
    }
    page << "\"/>";
  }
  // Hour labels at local clock hours, so a clock change shows as a longer
  // or shorter hour rather than as shifted labels.
  for (int hour = 0; hour < 24; hour += 6) {
    char label[8];
    std::snprintf(label, sizeof label, "%02d:00", hour);
    page << "<text class=\"tick\" x=\"" << canvas.x(secondsToLocalHour(series.day, hour))
         << "\" y=\"" << kTop + kPlotHeight + 13 << "\" text-anchor=\"middle\">" << label
         << "</text>";
  }
  page << "<text class=\"tick\" x=\"" << kLeft + kPlotWidth + 6 << "\" y=\""
       << kTop + kPlotHeight + 13 << "\" text-anchor=\"end\">24:00</text>";
  page << "<text class=\"tick\" x=\"2\" y=\"13\">MPa</text>";
  page << "<text class=\"title\" x=\"" << kLeft << "\" y=\"13\">" << node.sigmaRName << "</text>";
  const bool over = !day.stretches.empty();
  page << "<text class=\"note" << (over ? " over" : "") << "\" x=\"" << kLeft + kPlotWidth
       << "\" y=\"13\" text-anchor=\"end\">max " << stressText(day.maximum)
       << (day.infinity != 0 ? ", " + stressText(day.infinity) : std::string())
       << (std::isnan(day.maximum) && day.infinity == 0 ? "" : " MPa") << "</text>";
  page << "</svg>";
}

void writeLegend(CPageText& page, double limit) {
  page << "<p class=\"legend\">"
       << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"26\" "
          "height=\"12\"><line "
          "class=\"series\" x1=\"1\" y1=\"6\" x2=\"25\" y2=\"6\"/></svg> "
          "SigmaR   "
       << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"26\" "
          "height=\"12\"><line "
          "class=\"limit\" x1=\"1\" y1=\"6\" x2=\"25\" y2=\"6\"/></svg> limit "
       << shortNumber(limit, 1) << " MPa   "
       << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"26\" "
          "height=\"12\"><rect "
          "class=\"over-band\" x=\"1\" y=\"0\" width=\"24\" "
          "height=\"12\"/></svg> over the limit   "
       << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"26\" "
          "height=\"12\"><rect "
          "class=\"gap-band\" x=\"1\" y=\"0\" width=\"24\" "
          "height=\"12\"/></svg> no samples</p>";
}

// A stretch's time; one outside the page's day says on which side it is.
std::string stretchClockText(const SLocalDay& day, double time) {
  // Stretches from the event log can reach past either midnight. A time of -60 is marked as the
  // day before, and a time equal to the day's length already belongs to the next day.
  const std::string clock = dayClockText(day, time);
  if (time < 0) return clock + " (day before)";
  if (time >= static_cast<double>(day.length())) return clock + " (next day)";
  return clock;
}

// Counts stretches that merely overlap the day, so the table can have rows while nodesOver() is 0.
bool anyStretch(const SDayAnalysis& analysis) {
  for (const SNodeDay& node : analysis.nodes) {
    if (!node.stretches.empty()) return true;
  }
  return false;
}

void writeStretchTable(CPageText& page, const SDaySeries& series, const SDayAnalysis& analysis,
                       double limit) {
  page << "<h2>Over the limit</h2>";
  if (!anyStretch(analysis)) {
    page << "<p>No node went over " << shortNumber(limit, 1) << " MPa.</p>";
    return;
  }
  page << "<table><thead><tr><th "
          "class=\"name\">node</th><th>start</th><th>end</th>"
          "<th>duration</th><th>samples</th><th>peak "
          "SigmaR (MPa)</th><th>at</th></tr></thead><tbody>";
  for (int n = 0; n < kResultNodeCount; ++n) {
    const auto& stretches = analysis.nodes[n].stretches;
    const std::size_t shown = std::min(stretches.size(), kMostStretchRows);
    for (std::size_t i = 0; i < shown; ++i) {
      const SExceedance& stretch = stretches[i];
      page << "<tr><td class=\"name\">" << kResultNodes[n].sigmaRName << "</td><td>"
           << stretchClockText(series.day, stretch.start) << "</td><td>"
           << (stretch.endedBy == EEventEnd::kActive ? std::string("still over")
                                                     : stretchClockText(series.day, stretch.end))
           << "</td><td>" << durationText(stretch.duration()) << "</td><td>" << stretch.samples
           << "</td><td class=\"over\">" << stressText(stretch.peak) << "</td><td>"
           << stretchClockText(series.day, stretch.peakTime) << "</td></tr>";
    }
    if (shown < stretches.size()) {
      page << "<tr><td class=\"name\">" << kResultNodes[n].sigmaRName
           << "</td><td colspan=\"6\" class=\"more\">and "
           << static_cast<int>(stretches.size() - shown)
           << " more stretches; the day maxima below count them all</td></tr>";
    }
  }
  page << "</tbody></table><p>A stretch lasts from its first sample over the limit to the sample "
          "that ended it; one cut by a gap or by the end of the records ends a typical step after "
          "its last sample over the limit. It belongs to the day it starts in: the day maxima "
          "count it there.</p>";
}

void writeMaximaTable(CPageText& page, const SDaySeries& series, const SDayAnalysis& analysis) {
  page << "<h2>Day maxima</h2><table><thead><tr><th "
          "class=\"name\">node</th><th>place</th>"
          "<th>max SigmaR (MPa)</th><th>at</th><th>stretches over</th><th>time "
          "over</th></tr>"
          "</thead><tbody>";
  for (int n = 0; n < kResultNodeCount; ++n) {
    const SNodeDay& node = analysis.nodes[n];
    const bool over = !node.stretches.empty();
    const bool valued = std::isfinite(node.maximum);
    // An infinite value is shown below the highest finite one, with its time.
    const bool infinite = node.infinity != 0;
    page << "<tr><td class=\"name\">" << kResultNodes[n].sigmaRName << "</td><td>"
         << nodePlace(kResultNodes[n]) << "</td><td" << (over ? " class=\"over\"" : "") << ">"
         << stressText(node.maximum)
         << (infinite ? "<br/>" + stressText(node.infinity) : std::string()) << "</td><td>"
         << (valued ? dayClockText(series.day, node.maximumTime) : std::string("-"))
         << (infinite ? "<br/>" + dayClockText(series.day, node.infinityTime) : std::string())
         << "</td><td>" << node.stretchesStarted() << "</td><td>"
         << (node.stretchesStarted() > 0 ? durationText(node.timeOver()) : std::string("-"))
         << "</td></tr>";
  }
  page << "</tbody></table>";
}

void writeSamples(CPageText& page, const SDaySeries& series, const SDayAnalysis& analysis) {
  page << "<h2>Samples and gaps</h2><p>" << static_cast<int>(analysis.samples) << " samples";
  if (analysis.samples > 0) {
    page << " from " << dayClockText(series.day, analysis.first) << " to "
         << dayClockText(series.day, analysis.last) << ", typical step "
         << shortNumber(analysis.step, 3) << " s";
  }
  page << ". Gaps are stretches without samples longer than " << shortNumber(kGapSteps, 1)
       << " typical steps; the charts shade them and draw no line across.</p>";
  if (analysis.gaps.empty()) {
    page << "<p>No gaps.</p>";
    return;
  }
  page << "<table><thead><tr><th>last sample before</th><th>first sample "
          "after</th>"
          "<th>length</th></tr></thead><tbody>";
  for (const auto& gap : analysis.gaps) {
    page << "<tr><td>" << dayClockText(series.day, gap.from) << "</td><td>"
         << dayClockText(series.day, gap.to) << "</td><td>" << durationText(gap.length())
         << "</td></tr>";
  }
  page << "</tbody></table>";
}

}  // namespace

std::string renderDayPage(const SDaySeries& series, const SDayAnalysis& analysis, double limit,
                          std::string_view navigation, const SDayCycles* cycles) {
  CPageText page;
  page.text().reserve(256 * 1024);
  const std::string day = series.day.text();
  page << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
          "lang=\"en\"><head>"
          "<meta charset=\"utf-8\"/><title>SigmaR "
       << day << "</title><style>" << kPageStyle << "</style></head><body>";
  page << "<h1>SigmaR of the reported nodes on " << day << "</h1>";
  page << "<p class=\"facts\">" << static_cast<int>(analysis.samples) << " samples";
  if (analysis.samples > 0) {
    page << ", " << dayClockText(series.day, analysis.first) << " to "
         << dayClockText(series.day, analysis.last);
  }
  page << " (local time) · " << analysis.nodesOver() << " of " << kResultNodeCount
       << " nodes over the limit " << shortNumber(limit, 1) << " MPa · "
       << static_cast<int>(analysis.gaps.size()) << (analysis.gaps.size() == 1 ? " gap" : " gaps")
       << " · " << (navigation.empty() ? "<a href=\"index.html\">all days</a>" : navigation)
       << "</p>";
  writeLegend(page, limit);
  for (EResultNodeFamily family :
       {EResultNodeFamily::kType1, EResultNodeFamily::kType2, EResultNodeFamily::kPipe}) {
    page << "<h2>" << familyTitle(family) << "</h2><div class=\"grid\">";
    // One column per loop, the loop's nodes under each other.
    for (int nodeNumber = 1; nodeNumber <= 3; ++nodeNumber) {
      for (int n = 0; n < kResultNodeCount; ++n) {
        if (kResultNodes[n].family == family && kResultNodes[n].node == nodeNumber) {
          writeChart(page, series, analysis, n, limit);
        }
      }
    }
    page << "</div>";
  }
  writeStretchTable(page, series, analysis, limit);
  writeMaximaTable(page, series, analysis);
  if (cycles != nullptr) page << renderCycleSection(*cycles);
  writeSamples(page, series, analysis);
  page << "</body></html>\n";
  return std::move(page.text());
}
