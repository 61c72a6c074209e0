// The day page's stress axes and units, its stress cycles section and the
// index's usage to date; and stress_charts --curve on a database with and
// without cycle tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "history/tests/stretch_oracle.h"
#include "result_recorder/tests/cycle_rows.h"
#include "result_recorder/tests/result_records.h"
#include "result_recorder/tests/three_point_curve.h"
#include "stress_charts/day_page.h"
#include "stress_charts/index_page.h"
#include "stress_charts/tests/xml_check.h"

namespace {

using chartfixture::xmlProblems;
using testsupport::TempDir;

// The markup of one node's chart.
std::string chartOf(const std::string& page, const std::string& node) {
  const auto start = page.find("<title>" + node + " ");
  const auto end = page.find("</svg>", start);
  return start == std::string::npos ? std::string() : page.substr(start, end - start);
}

// The stress labels of a chart's axis, low to high.
std::vector<double> axisLabels(const std::string& chart) {
  std::vector<double> labels;
  const std::regex label(
      "<text class=\"tick\" x=\"36\" y=\"[0-9.]+\" text-anchor=\"end\">([-0-9.]+)<");
  for (auto it = std::sregex_iterator(chart.begin(), chart.end(), label);
       it != std::sregex_iterator(); ++it) {
    labels.push_back(std::strtod((*it)[1].str().c_str(), nullptr));
  }
  return labels;
}

// The vertical place of the limit line inside the plot (0 at its bottom, 1
// at its top).
double limitShare(const std::string& chart) {
  const std::regex limit("<line class=\"limit\" x1=\"40\" y1=\"([0-9.]+)\"");
  std::smatch match;
  if (!std::regex_search(chart, match, limit)) return -1;
  return (20 + 92 - std::strtod(match[1].str().c_str(), nullptr)) / 92;
}

// A node between 450 and 600 MPa gets an axis around its values, not one
// from 0; a node far under the limit still sees the limit.
TEST(DayPageAxis, FitsEachNodesValuesWithTheLimitInView) {
  testsupport::ScopedTimeZone zone("UTC");
  const SLocalDay day = *parseLocalDay("2026-03-01");
  SDaySeries series{day, {}, {}};
  for (int s = 0; s < day.length(); s += 60) {
    std::array<SNodeValues, kResultNodeCount> nodes{};
    for (int n = 0; n < kResultNodeCount; ++n) nodes[n].sigmaR = 100 + (s % 3600) / 120.0;
    nodes[0].sigmaR = 450 + 150 * (s % 7200) / 7200.0;
    series.add(day.start + s, 0, nodes);
  }
  const std::string page = renderDayPage(series, stretchoracle::analyzeWithStretches(series));
  EXPECT_EQ(xmlProblems(page), "");

  const std::string busy = chartOf(page, "10JEC11SR901");
  const std::vector<double> busyAxis = axisLabels(busy);
  ASSERT_GE(busyAxis.size(), 3u) << busy;
  EXPECT_GE(busyAxis.front(), 400);
  EXPECT_LE(busyAxis.front(), 450);
  EXPECT_GE(busyAxis.back(), 600);
  EXPECT_LE(busyAxis.back(), 700);
  // The limit in the upper part of the plot, not squeezed to an edge.
  EXPECT_GT(limitShare(busy), 0.5);
  EXPECT_LT(limitShare(busy), 0.95);

  const std::string calm = chartOf(page, "10JEC11SR902");
  const std::vector<double> calmAxis = axisLabels(calm);
  ASSERT_GE(calmAxis.size(), 3u);
  EXPECT_LE(calmAxis.front(), 100);
  EXPECT_GE(calmAxis.back(), kSigmaRLimit);
  EXPECT_GT(limitShare(calm), 0.5);
  EXPECT_LT(limitShare(calm), 1);

  // Stresses carry their unit on the axes, the notes, the legend and tables.
  EXPECT_NE(busy.find(">MPa</text>"), std::string::npos);
  EXPECT_NE(busy.find(">max 598.8 MPa</text>"), std::string::npos) << busy;
  EXPECT_NE(page.find("limit 558 MPa"), std::string::npos);
  EXPECT_NE(page.find("<th>max SigmaR (MPa)</th>"), std::string::npos);
  EXPECT_NE(page.find("<th>peak SigmaR (MPa)</th>"), std::string::npos);
  EXPECT_EQ(page.find("Stress cycles"), std::string::npos) << "no cycles were given";
}

TEST(DayPageCycles, ShowsTheDaysCyclesUsageAndHistograms) {
  testsupport::ScopedTimeZone zone("UTC");
  const SLocalDay day = *parseLocalDay("2026-03-01");
  SDaySeries series{day, {}, {}};
  series.add(day.start, 0, {});
  SDayCycles cycles;
  cycles.significant = 20;
  cycles.bin = 5;
  cycles.curveName = "Curve <A>";
  cycles.curveSha256 = "ab12";
  SNodeCycles& node = cycles.nodes[0];
  node.closed = 13;
  node.significant = 1;
  node.largest = 160;
  node.usage = 1.15625e-5;
  node.bars = {{5, 10, 2}, {15, 20, 10}, {160, 165, 1}};
  SNodeCycles& binnedOnly = cycles.nodes[2];
  binnedOnly.closed = 4;
  binnedOnly.largest = 10;
  binnedOnly.largestBelow = true;
  binnedOnly.usage = 0;
  binnedOnly.bars = {{5, 10, 4}};

  const std::string page =
      renderDayPage(series, stretchoracle::analyzeWithStretches(series), kSigmaRLimit, {}, &cycles);
  EXPECT_EQ(xmlProblems(page), "");
  EXPECT_NE(page.find("<q>Curve &lt;A&gt;</q> (SHA-256 <code>ab12</code>)"), std::string::npos);
  EXPECT_NE(page.find("<tr><td class=\"name\">10JEC11SR901</td><td>13</td><td>1</td><td>160.0</td>"
                      "<td>1.156e-05</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td class=\"name\">10JEC21SR901</td><td>4</td><td>0</td>"
                      "<td>&lt; 10.0</td><td>0</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td class=\"name\">10JEC11SR902</td><td>0</td><td>0</td><td>-</td>"
                      "<td>-</td></tr>"),
            std::string::npos);
  // A histogram for each node with cycles, none for the others; the bar of
  // the most cycles fills the plot's height.
  EXPECT_NE(page.find("<title>10JEC11SR901 cycles by range</title>"), std::string::npos);
  EXPECT_NE(page.find("<title>10JEC21SR901 cycles by range</title>"), std::string::npos);
  EXPECT_EQ(page.find("<title>10JEC11SR902 cycles by range</title>"), std::string::npos);
  EXPECT_NE(page.find("height=\"60.0\"><title>15 to 20 MPa: 10</title>"), std::string::npos);

  SUsageToDate usage;
  usage.curveName = "Curve <A>";
  usage.curveSha256 = "ab12";
  usage.closed[1] = 6.4e-4;
  usage.residue[0] = 6.25e-6;
  const std::string index = renderIndexPage({}, kSigmaRLimit, &usage);
  EXPECT_EQ(xmlProblems(index), "");
  EXPECT_NE(index.find("<h2>Fatigue usage to date</h2>"), std::string::npos);
  EXPECT_NE(index.find("<tr><td class=\"name\">10JEC11SR901</td><td>0</td><td>6.250e-06</td>"
                       "<td>6.250e-06</td></tr>"),
            std::string::npos);
  EXPECT_NE(index.find("<tr><td class=\"name\">10JEC11SR902</td><td>6.400e-04</td><td>0</td>"
                       "<td>6.400e-04</td></tr>"),
            std::string::npos);
  EXPECT_EQ(renderIndexPage({}).find("Fatigue usage"), std::string::npos);
}

// The program reads the cycle tables and the curve; an older database
// charts as before, saying why it shows no usage.
TEST(ChartsProgramCycles, ShowsCyclesAndUsageFromTheDatabase) {
  const char* const zone = "TZ=UTC-05:30";
  constexpr std::int64_t kMidnight = 1772303400;  // 2026-03-01 00:00 there
  TempDir dir;
  const std::string path = dir / "results.sqlite";
  const std::string older = dir / "older.sqlite";
  resultstest::store(path, {resultstest::makeRecord(kMidnight + 60, 0)});
  resultstest::store(older, {resultstest::makeRecord(kMidnight + 60, 0)});
  {
    std::string error;
    ASSERT_TRUE(cyclestest::dropCycleTables(older, error)) << error;
  }
  testsupport::writeFile(dir / "curve.txt", cyclestest::kThreePointCurve);
  {
    cyclestest::CCycleRows rows(path);
    rows.addCycleTables(2, 20, 5);
    rows.cycle("10JEC11SR901", "2026-03-01", 160, 480, kMidnight + 600, 0, kMidnight + 1200, 0);
    rows.bin("10JEC11SR901", "2026-03-01", 32, 96, 1);
    rows.bin("10JEC11SR901", "2026-03-01", 3, 90, 10);
    rows.residue("10JEC11SR901", "2026-03-01", 0, 400, kMidnight + 100, 0, true);
    rows.residue("10JEC11SR901", "2026-03-01", 1, 560, kMidnight + 200, 0, true);
  }
  auto run = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv{STRESS_CHARTS_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildProcess program(argv, {{zone}, false});
    EXPECT_TRUE(program.wait(std::chrono::seconds(60)));
    return std::make_pair(program.exitCode(), program.errors());
  };

  ASSERT_EQ(0, run({path, dir / "out", "--curve", dir / "curve.txt"}).first);
  const std::string page = testsupport::readFile(dir / "out/charts/qbx1_2026_03_01.html");
  // 160 MPa: 1e-5; 10 binned cycles at 20 MPa: 1.5625e-6 (see the
  // result_recorder command test for the hand computation).
  EXPECT_NE(page.find("<tr><td class=\"name\">10JEC11SR901</td><td>11</td><td>1</td><td>160.0</td>"
                      "<td>1.156e-05</td></tr>"),
            std::string::npos);
  const std::string index = testsupport::readFile(dir / "out/charts/index.html");
  // To date: the closed cycles and the residue's half cycle of 160 (5e-6).
  EXPECT_NE(index.find("<tr><td class=\"name\">10JEC11SR901</td><td>1.156e-05</td>"
                       "<td>5.000e-06</td><td>1.656e-05</td></tr>"),
            std::string::npos);

  ASSERT_EQ(0, run({path, dir / "plain"}).first);
  EXPECT_NE(testsupport::readFile(dir / "plain/charts/qbx1_2026_03_01.html")
                .find("<th>largest range (MPa)</th></tr>"),
            std::string::npos);
  EXPECT_EQ(testsupport::readFile(dir / "plain/charts/index.html").find("Fatigue usage"),
            std::string::npos);

  const auto old = run({older, dir / "old", "--curve", dir / "curve.txt"});
  EXPECT_EQ(0, old.first) << old.second;
  EXPECT_NE(old.second.find("stress_charts: " + older + ": no cycle tables"), std::string::npos)
      << old.second;
  EXPECT_EQ(testsupport::readFile(dir / "old/charts/qbx1_2026_03_01.html").find("Stress cycles"),
            std::string::npos);

  testsupport::writeFile(dir / "bad.txt", "name X\n");
  const auto bad = run({path, dir / "bad", "--curve", dir / "bad.txt"});
  EXPECT_EQ(1, bad.first);
  EXPECT_NE(bad.second.find("stress_charts: " + dir / "bad.txt" + ": no curve_modulus"),
            std::string::npos)
      << bad.second;
  EXPECT_EQ(1, run({"--summary", path, "--curve", dir / "curve.txt"}).first);
}

}  // namespace
