/*
 * Gathers a day's cycle figures, or the usage over the whole history, from the cycle reader into
 * the structures the page sections render. Both functions reset their result first and return
 * false at the first failed read, so the figures are complete only when they return true.
 */
#include "stress_charts/cycle_figures.h"

#include <algorithm>

bool readDayCycles(CCycleReader& reader, const std::string& day, const SFatigueCurve* curve,
                   SDayCycles& cycles, std::string& error) {
  cycles = SDayCycles{};
  SCycleSettings settings;
  if (!reader.settings(settings, error)) return false;
  cycles.significant = settings.significant;
  cycles.bin = settings.bin;
  SCycleScope scope;
  scope.fromDay = scope.toDay = day;
  const bool read = reader.forEachBin(
                        scope,
                        [&](const SCycleBin& bin) {
                          SNodeCycles& node = cycles.nodes[static_cast<std::size_t>(bin.node)];
                          node.closed += bin.count;
                          node.bars.push_back({bin.rangeFrom, bin.rangeTo, bin.count});
                        },
                        error) &&
                    reader.forEachCycle(
                        scope,
                        [&](const SStressCycle& cycle) {
                          SNodeCycles& node = cycles.nodes[static_cast<std::size_t>(cycle.node)];
                          ++node.significant;
                          // Written as a negation so that a NaN in largest also gives way to the
                          // first range; a plain "greater than" would never replace it.
                          if (!(cycle.range <= node.largest)) node.largest = cycle.range;
                        },
                        error);
  if (!read) return false;
  for (SNodeCycles& node : cycles.nodes) {
    // Without a significant cycle only the bins are known, so the upper edge of the last bin
    // serves as a bound: bins 0 to 1 and 1 to 2 give "below 2". This relies on the bins arriving
    // in ascending range.
    if (node.significant == 0 && !node.bars.empty()) {
      node.largest = node.bars.back().rangeTo;
      node.largestBelow = true;
    }
  }
  // Without a curve its name stays empty, and renderCycleSection then leaves out the usage column.
  if (curve == nullptr) return true;
  cycles.curveName = curve->name;
  cycles.curveSha256 = curve->sha256;
  CNodeUsages usages;
  if (!reader.usage(scope, *curve, usages, error)) return false;
  for (int n = 0; n < kResultNodeCount; ++n) {
    cycles.nodes[static_cast<std::size_t>(n)].usage = usages[static_cast<std::size_t>(n)].closed;
  }
  return true;
}

bool readUsageToDate(CCycleReader& reader, const SFatigueCurve& curve, SUsageToDate& usage,
                     std::string& error) {
  usage = SUsageToDate{};
  usage.curveName = curve.name;
  usage.curveSha256 = curve.sha256;
  CNodeUsages usages;
  if (!reader.usage({}, curve, usages, error)) return false;
  for (std::size_t n = 0; n < usages.size(); ++n) {
    usage.closed[n] = usages[n].closed;
    usage.residue[n] = usages[n].residue;
  }
  return true;
}
