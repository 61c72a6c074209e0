#include "stress_charts/day_page.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "history/tests/day_fixture.h"
#include "history/tests/stretch_oracle.h"
#include "stress_charts/index_page.h"
#include "stress_charts/page_markup.h"
#include "stress_charts/tests/xml_check.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

using chartfixture::xmlProblems;

class DayPage : public ::testing::Test {
 protected:
  testsupport::ScopedTimeZone zone_{"Europe/Berlin"};
  SLocalDay day_ = *parseLocalDay("2026-10-25");  // 25 hours long
  SDaySeries series_ = dayfixture::sampleDay(day_);
  SDayAnalysis analysis_ = stretchoracle::analyzeWithStretches(series_);
  std::string page_ = renderDayPage(series_, analysis_);
};

// Looks for the markup that would make a browser fetch something, since a page must work as a
// single file without a network.
TEST_F(DayPage, IsWellFormedAndLoadsNothing) {
  EXPECT_EQ(xmlProblems(page_), "");
  for (const char* outside : {"<script", "src=", "href=\"http", "url(", "@import"}) {
    EXPECT_EQ(page_.find(outside), std::string::npos) << outside;
  }
}

// The samples from 14:00 to 14:40 are 41, both ends included. A stretch lasts until the first
// sample back under the limit, at 14:41, hence 0:41:00. The peak is the last of them, 600 + 40 =
// 640.
TEST_F(DayPage, ListsTheStretchesOverTheLimitAndTheMaxima) {
  // node, start, end, duration, samples, peak, peak time
  EXPECT_NE(page_.find("<td "
                       "class=\"name\">10JEC11SR901</td><td>13:00:00</td><td>13:41:00</td>"
                       "<td>0:41:00</td><td>41</td><td "
                       "class=\"over\">640.0</td><td>13:40:00</td>"),
            std::string::npos)
      << "the fixture's 14:00 of elapsed time is 13:00 on the day clocks go "
         "back";
  // Over until the day ends, so no later sample closes the stretch: it runs to the day's end,
  // 25:00 - 23:20 = 1:40.
  EXPECT_NE(page_.find("<td "
                       "class=\"name\">10JEC32SR901</td><td>22:20:00</td>"
                       "<td>00:00:00 (next day)</td><td>1:40:00</td>"),
            std::string::npos);
  // A row per node in the maxima table.
  for (const auto& node : kResultNodes) {
    EXPECT_NE(page_.find("<tr><td class=\"name\">" + std::string(node.sigmaRName) + "</td><td>" +
                         (node.family == EResultNodeFamily::kPipe ? "pipe" : "loop")),
              std::string::npos)
        << node.sigmaRName;
  }
}

TEST_F(DayPage, DrawsNoLineAcrossAGapAndAtMostTwoPointsAColumn) {
  const double gapLeft = 40 + dayfixture::kGapFrom / double(day_.length()) * kPlotWidth;
  const double gapRight = 40 + dayfixture::kGapTo / double(day_.length()) * kPlotWidth;
  int lines = 0;
  const std::string attribute = "points=\"";
  for (auto at = page_.find(attribute); at != std::string::npos; at = page_.find(attribute, at)) {
    at += attribute.size();
    ++lines;
    std::istringstream points(page_.substr(at, page_.find('"', at) - at));
    std::string point;
    int count = 0;
    double previousX = -1;
    while (points >> point) {
      const double x = std::stod(point.substr(0, point.find(',')));
      if (previousX >= 0) {
        EXPECT_FALSE(previousX <= gapLeft + 0.1 && x >= gapRight - 0.1)
            << "a line from " << previousX << " to " << x;
      }
      previousX = x;
      ++count;
    }
    EXPECT_LE(count, 2 * kPlotWidth + 2);
  }
  // Every node broken once by the gap, one node once more by its missing
  // values.
  EXPECT_EQ(lines, 2 * kResultNodeCount + 1);
}

TEST(DayPageOfANoisyNode, StaysReadableAndSmall) {
  // A sensor chattering around the limit all day: 43,200 stretches.
  testsupport::ScopedTimeZone zone("UTC");
  const SLocalDay day = *parseLocalDay("2026-03-01");
  SDaySeries series{day, {}, {}};
  std::array<SNodeValues, kResultNodeCount> nodes{};
  for (int s = 0; s < 86400; ++s) {
    nodes[3].sigmaR = s % 2 ? 500 : 600;
    series.add(day.start + s, 0, nodes);
  }
  const SDayAnalysis analysis = stretchoracle::analyzeWithStretches(series);
  ASSERT_EQ(analysis.nodes[3].stretches.size(), 43200u);
  const std::string page = renderDayPage(series, analysis);
  EXPECT_LT(page.size(), 300000u);
  EXPECT_NE(page.find(">and 43150 more stretches; the day maxima below count them all</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<td>loop 2 node 2</td><td class=\"over\">600.0</td><td>00:00:00</td>"
                      "<td>43200</td><td>12:00:00</td>"),
            std::string::npos)
      << "a stretch of one sample lasts until the sample under the limit";
  EXPECT_EQ(xmlProblems(page), "");
}

TEST(DayPageOfAbsurdValues, IsStillWritten) {
  // What a corrupted history could hold: the largest doubles and infinities.
  testsupport::ScopedTimeZone zone("UTC");
  const SLocalDay day = *parseLocalDay("2026-03-01");
  SDaySeries series{day, {}, {}};
  std::array<SNodeValues, kResultNodeCount> nodes{};
  const double huge[] = {1.7e308,
                         -1.7e308,
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(),
                         400,
                         std::nan("")};
  for (int s = 0; s < 60; ++s) {
    for (int n = 0; n < kResultNodeCount; ++n) nodes[n].sigmaR = huge[(s + n) % 6];
    series.add(day.start + s, 0, nodes);
  }
  const std::string page = renderDayPage(series, stretchoracle::analyzeWithStretches(series));
  EXPECT_EQ(xmlProblems(page), "");
  EXPECT_EQ(page.find("nan"), std::string::npos) << "a coordinate that is not a number";
}

// One sensor reading of 1e300 makes SigmaR infinite at one sample of two
// nodes: each keeps its real peak, shows the infinite value with its time,
// and the index names the node that reached it.
TEST(DayPageOfAnInfiniteSample, KeepsTheRealPeakAndRanksTheIndex) {
  testsupport::ScopedTimeZone zone("UTC");
  const SLocalDay day = *parseLocalDay("2026-03-01");
  SDaySeries series = dayfixture::sampleDay(day);
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (series.times[i] != 12 * 3600) continue;
    series.sigmaR[0][i] = std::numeric_limits<double>::infinity();  // 10JEC11SR901
    series.sigmaR[3][i] = std::numeric_limits<double>::infinity();
  }
  const SDayAnalysis analysis = stretchoracle::analyzeWithStretches(series);
  const std::string page = renderDayPage(series, analysis);
  EXPECT_EQ(xmlProblems(page), "");
  EXPECT_NE(page.find("<tr><td class=\"name\">10JEC11SR901</td><td>loop 1 node 1</td><td "
                      "class=\"over\">640.0<br/>inf</td><td>14:40:00<br/>12:00:00</td>"),
            std::string::npos)
      << page.substr(page.find("Day maxima"), 600);
  EXPECT_NE(page.find("max 640.0, inf MPa</text>"), std::string::npos);
  const std::string index = renderIndexPage({indexEntry(day, analysis)});
  EXPECT_NE(index.find("<td>inf</td><td class=\"name\">10JEC11SR901</td>"), std::string::npos)
      << index;
}

TEST(IndexPage, LinksEveryDayWithItsTimeOverTheLimit) {
  testsupport::ScopedTimeZone zone("UTC");
  const SLocalDay first = *parseLocalDay("2026-03-01");
  const SLocalDay quiet = *parseLocalDay("2026-03-02");
  std::array<SNodeValues, kResultNodeCount> nodes{};
  SDaySeries calm{quiet, {}, {}};
  calm.add(quiet.start + 5, 0, nodes);
  const std::string page = renderIndexPage(
      {indexEntry(first, stretchoracle::analyzeWithStretches(dayfixture::sampleDay(first))),
       indexEntry(quiet, stretchoracle::analyzeWithStretches(calm))});
  EXPECT_EQ(xmlProblems(page), "");
  EXPECT_NE(page.find("<a href=\"qbx1_2026_03_01.html\">2026-03-01</a></td><td>1411</td>"
                      "<td class=\"over\">2</td><td>1:21:00</td><td>640.0</td>"
                      "<td class=\"name\">10JEC11SR901</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<a "
                      "href=\"qbx1_2026_03_02.html\">2026-03-02</a></td><td>1</"
                      "td><td>0</td>"
                      "<td>-</td><td>0.0</td>"),
            std::string::npos);
  EXPECT_EQ(xmlProblems(renderIndexPage({})), "");
}

TEST(PageMarkup, EscapesAndWritesNumbers) {
  EXPECT_EQ(escapeMarkup("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39;&gt;");
  EXPECT_EQ(stressText(std::nan("")), "-");
  EXPECT_EQ(stressText(558.04), "558.0");
  EXPECT_EQ(stressText(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(stressText(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(stressText(1e300), "1e+300");  // not 47 digits of a 301-digit number
  EXPECT_EQ(shortNumber(-0.01, 1), "0");
  EXPECT_EQ(shortNumber(2.50, 3), "2.5");
}

}  // namespace
