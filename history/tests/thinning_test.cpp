#include "history/thinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr double kDay = 86400;
constexpr int kColumns = 240;

int columnOf(double time) {
  return std::min(kColumns - 1, static_cast<int>(std::floor(time / kDay * kColumns)));
}

// A noisy day of one sample a second with narrow spikes over the limit and
// single-sample dips, like a sensor that twitches.
struct SNoisyDay {
  std::vector<double> times, values;
  SNoisyDay() {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 15);
    for (int s = 0; s < 86400; ++s) {
      times.push_back(s);
      double value = 450 + 60 * std::sin(s / 9000.0) + noise(random);
      if (s % 7919 == 0) value = 700 + s % 13;  // one-sample spike
      if (s % 6007 == 0) value = 80;            // one-sample dip
      values.push_back(value);
    }
  }
};

std::vector<SChartPoint> flatten(const std::vector<SChartLine>& lines) {
  std::vector<SChartPoint> points;
  for (const auto& line : lines) points.insert(points.end(), line.begin(), line.end());
  return points;
}

TEST(ThinToColumns, KeepsTheExtremesOfEveryColumnAndEveryCrossing) {
  const SNoisyDay day;
  const auto lines = thinToColumns(day.times, day.values, kDay, kColumns);
  ASSERT_EQ(lines.size(), 1u);
  const auto points = flatten(lines);
  EXPECT_LE(points.size(), 2u * kColumns);

  std::map<int, std::pair<double, double>> want, got;  // column -> (min, max)
  auto note = [](auto& extremes, int column, double value) {
    auto [it, fresh] = extremes.try_emplace(column, value, value);
    if (!fresh) {
      it->second.first = std::min(it->second.first, value);
      it->second.second = std::max(it->second.second, value);
    }
  };
  for (std::size_t i = 0; i < day.times.size(); ++i)
    note(want, columnOf(day.times[i]), day.values[i]);
  for (const auto& p : points) note(got, columnOf(p.time), p.value);
  EXPECT_EQ(got,
            want);  // so every spike, dip and crossing of 558 is still drawn

  // Points are original samples, in time order.
  for (std::size_t i = 1; i < points.size(); ++i) EXPECT_LT(points[i - 1].time, points[i].time);
  for (const auto& p : points) EXPECT_EQ(day.values[static_cast<std::size_t>(p.time)], p.value);
}

TEST(ThinToColumns, KeepsLowAndHighInTheOrderTheyCame) {
  // Both in one column: the high first, then the low.
  const auto lines = thinToColumns({0, 1, 2, 3}, {5, 9, 1, 4}, kDay, kColumns);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 2u);
  EXPECT_EQ(lines[0][0].value, 9);
  EXPECT_EQ(lines[0][1].value, 1);
}

TEST(ThinToColumns, SparseSeriesAreDrawnUnchanged) {
  std::vector<double> times, values;
  for (int k = 0; k < 200; ++k) {
    times.push_back(k * 400.0 + 10);
    values.push_back(k % 3 * 100.0);
  }
  const auto lines = thinToColumns(times, values, kDay, kColumns);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), times.size());
}

TEST(ThinToColumns, LinesBreakAtMissingValuesAndGaps) {
  const double nan = std::nan("");
  const std::vector<double> times = {0, 5, 10, 15, 20, 25, 5000, 5005, 5010};
  const std::vector<double> values = {1, 2, nan, 4, 5, 6, 7, nan, 9};
  const auto lines = thinToColumns(times, values, kDay, kColumns, 15);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].front().time, 0);
  EXPECT_EQ(lines[0].back().time, 5);
  EXPECT_EQ(lines[1].front().time, 15);
  EXPECT_EQ(lines[1].back().time, 25);
  ASSERT_EQ(lines[2].size(), 1u);  // a lone sample between a gap and a NaN
  EXPECT_EQ(lines[2][0].time, 5000);
  ASSERT_EQ(lines[3].size(), 1u);
  EXPECT_EQ(lines[3][0].time, 5010);
  EXPECT_TRUE(thinToColumns(times, std::vector<double>(times.size(), nan), kDay, kColumns).empty());
}

}  // namespace
