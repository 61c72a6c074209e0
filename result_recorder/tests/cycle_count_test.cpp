// The cycle counter against the standard's example and against itself:
// counting in parts (through the stored state, or joining residues of parts
// counted apart) must give exactly what counting the whole series gives.
#include "result_recorder/cycle_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

STimeStamp at(std::size_t index) { return {1700000000 + static_cast<std::int64_t>(index), 0}; }

std::vector<SCycle> countAll(const std::vector<double>& series, double gate,
                             CCycleCounter* end = nullptr) {
  CCycleCounter counter(gate);
  std::vector<SCycle> closed;
  for (std::size_t i = 0; i < series.size(); ++i) counter.add(series[i], at(i), closed);
  if (end != nullptr) *end = counter;
  return closed;
}

void sortByTime(std::vector<SCycle>& cycles) {
  std::sort(cycles.begin(), cycles.end(), [](const SCycle& a, const SCycle& b) {
    return std::tie(a.end, a.start) < std::tie(b.end, b.start);
  });
}

// A random walk: small steps (many below the gate) with now and then a big
// move, NaN here and there, and runs of equal values.
std::vector<double> randomHistory(std::mt19937& random, std::size_t length, double scale) {
  std::normal_distribution<double> small(0.0, scale);
  std::normal_distribution<double> big(0.0, 20 * scale);
  std::uniform_int_distribution<int> kind(0, 19);
  std::vector<double> series;
  double value = 500;
  for (std::size_t i = 0; i < length; ++i) {
    const int k = kind(random);
    if (k == 0) {
      series.push_back(std::nan(""));
      continue;
    }
    if (k == 1 && !series.empty()) {
      series.push_back(value);
      continue;
    }
    value += k < 4 ? big(random) : small(random);
    series.push_back(value);
  }
  return series;
}

TEST(CycleCount, StandardExampleGivesTheStandardsCount) {
  // ASTM E1049-85, the rainflow example of section 5.4.4 (its figure):
  // ranges 3: 1/2, 4: 1 1/2, 6: 1/2, 8: 1, 9: 1/2.
  const std::vector<double> series = {-2, 1, -3, 5, -1, 3, -4, 4, -2};
  CCycleCounter counter;
  const std::vector<SCycle> closed = countAll(series, 0, &counter);
  std::map<double, double> counts;
  for (const SCycle& cycle : closed) counts[cycle.range] += 1;
  for (const SCycle& half : counter.halfCycles()) counts[half.range] += 0.5;
  const std::map<double, double> expected = {{3, 0.5}, {4, 1.5}, {6, 0.5}, {8, 1}, {9, 0.5}};
  EXPECT_EQ(expected, counts);
  // The one closed cycle is -1 .. 3, timed by its two turning points.
  ASSERT_EQ(1U, closed.size());
  EXPECT_EQ((SCycle{4, 1, at(4), at(5)}), closed[0]);
}

TEST(CycleCount, StreamingThroughTheStoredStateEqualsCountingTheWhole) {
  std::mt19937 random(33);
  for (double gate : {0.0, 1.0, 5.0}) {
    for (int trial = 0; trial < 40; ++trial) {
      const std::vector<double> series = randomHistory(random, 60, 1.0);
      CCycleCounter whole(gate);
      const std::vector<SCycle> expected = countAll(series, gate, &whole);
      for (std::size_t split = 0; split <= series.size(); ++split) {
        CCycleCounter first(gate);
        std::vector<SCycle> closed;
        for (std::size_t i = 0; i < split; ++i) first.add(series[i], at(i), closed);
        // A restart: the second counter knows only the stored rows.
        CCycleCounter second(gate);
        ASSERT_TRUE(second.restore(first.state()));
        for (std::size_t i = split; i < series.size(); ++i) second.add(series[i], at(i), closed);
        ASSERT_EQ(expected, closed) << "gate " << gate << " trial " << trial << " split " << split;
        ASSERT_EQ(whole.state(), second.state());
      }
    }
  }
}

TEST(CycleCount, JoinedResiduesOfPartsEqualCountingTheWhole) {
  std::mt19937 random(49);
  for (double gate : {0.0, 1.0, 3.0, 10.0}) {
    for (int trial = 0; trial < 300; ++trial) {
      // Steps of the walk mostly below the gate: part boundaries fall into
      // wiggles smaller than the gate.
      const std::vector<double> series = randomHistory(random, 80, gate > 0 ? gate / 2 : 1.0);
      CCycleCounter whole(gate);
      std::vector<SCycle> expected = countAll(series, gate, &whole);
      std::uniform_int_distribution<std::size_t> cut(0, series.size());
      std::vector<std::size_t> cuts = {0, cut(random), cut(random), cut(random), series.size()};
      std::sort(cuts.begin(), cuts.end());
      CCycleCounter joined(gate);
      std::vector<SCycle> cycles;
      for (std::size_t part = 0; part + 1 < cuts.size(); ++part) {
        CCycleCounter alone(gate);
        for (std::size_t i = cuts[part]; i < cuts[part + 1]; ++i) {
          alone.add(series[i], at(i), cycles);
        }
        joined.join(alone, cycles);
      }
      sortByTime(cycles);
      sortByTime(expected);
      ASSERT_EQ(expected, cycles) << "gate " << gate << " trial " << trial;
      ASSERT_EQ(whole.state(), joined.state()) << "gate " << gate << " trial " << trial;
    }
  }
}

TEST(CycleCount, GateKeepsNoiseFromMakingCycles) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-0.9, 0.9);  // peak to peak below the gate
  const double gate = 2.0;
  std::vector<double> flat;
  std::vector<double> clean;
  std::vector<double> noisy;
  for (int i = 0; i < 5000; ++i) {
    flat.push_back(480 + noise(random));
    clean.push_back(480 + 40 * std::sin(i * 2 * M_PI / 500));
    noisy.push_back(clean.back() + noise(random));
  }
  CCycleCounter flatEnd(gate);
  EXPECT_TRUE(countAll(flat, gate, &flatEnd).empty());
  EXPECT_LE(flatEnd.state().size(), 3U);  // the first value and the band's two ends
  // Closed cycles and residue halves together: ten periods are ten cycles
  // of about 80 MPa with or without the noise, plus the half swings from the
  // first value up and from the last trough back to the last value.
  const auto total = [&](const std::vector<double>& series, double& smallest) {
    CCycleCounter end(gate);
    double count = 0;
    smallest = 1e9;
    for (const SCycle& cycle : countAll(series, gate, &end)) {
      count += 1;
      smallest = std::min(smallest, cycle.range);
    }
    count += 0.5 * static_cast<double>(end.halfCycles().size());
    return count;
  };
  double smallestClean = 0;
  double smallestNoisy = 0;
  EXPECT_EQ(10.5, total(clean, smallestClean));
  EXPECT_EQ(10.5, total(noisy, smallestNoisy));
  EXPECT_GT(smallestNoisy, 80 - 2 * 0.9);
  // Without the gate the same noise makes thousands.
  EXPECT_GT(countAll(noisy, 0).size(), 1000U);
}

TEST(CycleCount, RestoreRefusesRowsThatAreNoState) {
  const auto row = [](double value, std::size_t index, bool confirmed) {
    return SResiduePoint{{value, at(index)}, confirmed};
  };
  const std::vector<std::vector<SResiduePoint>> refused = {
      {row(1, 0, false)},                                      // no confirmed point
      {row(1, 0, true), row(9, 1, false), row(3, 2, true)},    // confirmed after unconfirmed
      {row(1, 1, true), row(9, 0, true), row(3, 2, false)},    // times out of order
      {row(1, 0, true), row(9, 1, true)},                      // reversal without candidate
      {row(1, 0, true), row(9, 1, true), row(8.5, 2, false)},  // candidate within the gate
      {row(1, 0, true), row(9, 1, true), row(3, 2, false), row(4, 3, false)},
  };
  for (const auto& rows : refused) {
    CCycleCounter counter(2.0);
    EXPECT_FALSE(counter.restore(rows));
    EXPECT_TRUE(counter.empty());
  }
  CCycleCounter counter(2.0);
  EXPECT_TRUE(counter.restore({row(1, 0, true), row(2, 1, false), row(0.5, 2, false)}));
  EXPECT_TRUE(counter.restore({row(1, 0, true), row(9, 1, true), row(3, 2, false)}));
}

}  // namespace
