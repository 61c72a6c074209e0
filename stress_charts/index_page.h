// The index of the chart pages: one row per day with its samples, how many
// nodes went over the limit and for how long in all, and the day's highest
// SigmaR, each day linking to its page.
#pragma once

#include <string>
#include <vector>

#include "history/day_analysis.h"
#include "stress_charts/day_cycles.h"

struct SIndexEntry {
  SLocalDay day;
  std::size_t samples = 0;
  int nodesOver = 0;
  double timeOver = 0;            // summed over the nodes
  double highest = std::nan("");  // the day's highest SigmaR
  std::string highestNode;        // its node
};

SIndexEntry indexEntry(const SLocalDay& day, const SDayAnalysis& analysis);

// usage, when given, adds every node's fatigue usage to date.
std::string renderIndexPage(const std::vector<SIndexEntry>& entries, double limit = kSigmaRLimit,
                            const SUsageToDate* usage = nullptr);
