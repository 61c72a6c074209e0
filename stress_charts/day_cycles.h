// The stress cycles of a report day as the pages show them: per node the
// day's closed cycles, the largest range, the range histogram and (with a
// curve file) the day's fatigue usage; and the usage to date of each node
// for the index. Filled from the database's cycle tables by
// cycle_figures.h; a database without them shows no cycles at all.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result_nodes.h"

struct SCycleBar {                    // one range bin of the day's histogram
  double rangeFrom = 0, rangeTo = 0;  // MPa
  std::int64_t count = 0;
};

struct SNodeCycles {
  std::int64_t closed = 0;       // every closed cycle that ended in the day
  std::int64_t significant = 0;  // of them, those at least the significance level
  // The largest range: exact from the significant cycles; without any, the
  // upper edge of the highest bin with cycles (largestBelow), NaN for none.
  double largest = std::nan("");
  bool largestBelow = false;
  std::vector<SCycleBar> bars;  // in order of range
  double usage = std::nan("");  // of the day's closed cycles, with a curve
};

struct SDayCycles {
  double significant = 0;  // MPa
  double bin = 0;          // MPa
  std::string curveName;   // empty without a curve
  std::string curveSha256;
  std::array<SNodeCycles, kResultNodeCount> nodes;
};

struct SUsageToDate {  // with a curve: every stored closed cycle and the residue
  std::string curveName;
  std::string curveSha256;
  std::array<double, kResultNodeCount> closed{};
  std::array<double, kResultNodeCount> residue{};
};

// The "Stress cycles" section of a day page.
std::string renderCycleSection(const SDayCycles& cycles);
// The "Fatigue usage to date" section of the index page.
std::string renderUsageSection(const SUsageToDate& usage);
// A usage factor as a page shows it ("-" for NaN).
std::string usageText(double usage);
