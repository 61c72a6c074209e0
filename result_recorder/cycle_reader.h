// Read access to the stress cycles of a results database (tables
// cycle_settings, cycle_bins, cycles and cycle_residue, see results_schema.h)
// and the fatigue usage computed from them. A database written before cycles
// were counted has none of these tables: hasTables() says so and every other
// call fails with "no cycle tables".
//
// Usage is never stored: it is summed here from the tables, never from the
// records, so a year of records costs what its cycles and bins cost:
//   closed usage  = sum over `cycles` (range >= significant) of 1/N(range)
//                 + sum over `cycle_bins` of the smaller ranges of
//                   count/N(upper edge of the range bin) (conservative)
//   residue usage = sum over the half cycles of the residue of 0.5/N(range)
// with N from the curve file (fatigue_curve.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/result_nodes.h"
#include "result_recorder/cycle_settings.h"
#include "result_recorder/event_time.h"
#include "result_recorder/fatigue_curve.h"
#include "result_recorder/results_reader.h"

// A closed cycle (count 1, with its report day) or a half cycle of the
// residue (count 0.5, no day).
struct SStressCycle {
  int node = 0;     // index of kResultNodes
  std::string day;  // YYYY-MM-DD; empty for a half cycle
  double range = 0, mean = 0, count = 1;
  STimeStamp start, end;  // times of its two turning points
};

struct SCycleBin {  // a histogram bin, its mean bins summed
  int node = 0;
  std::string day;
  double rangeFrom = 0, rangeTo = 0;  // MPa, [from, to)
  std::int64_t count = 0;
};

// Which days and node a question covers: days fromDay..toDay (inclusive,
// YYYY-MM-DD; open where not given), node -1 for all.
struct SCycleScope {
  std::optional<std::string> fromDay, toDay;
  int node = -1;
};

struct SNodeUsage {
  double closed = 0;   // closed cycles of the scope's days
  double residue = 0;  // the residue at the end of the scope, as half cycles
  double total() const { return closed + residue; }
};
using CNodeUsages = std::array<SNodeUsage, kResultNodeCount>;

class CCycleReader {
 public:
  // Reads through the open connection of reader and its kept statements;
  // reader must outlive this.
  explicit CCycleReader(CResultsReader& reader);

  // Whether the database has the cycle tables.
  bool hasTables(bool& present, std::string& error);
  bool settings(SCycleSettings& settings, std::string& error);
  // The significant closed cycles of the scope, in order of their end.
  bool forEachCycle(const SCycleScope& scope, const std::function<void(const SStressCycle&)>& visit,
                    std::string& error);
  // The half cycles of each node's residue after the scope's last day (the
  // newest state without one), node by node in time order.
  bool forEachResidueHalfCycle(const SCycleScope& scope,
                               const std::function<void(const SStressCycle&)>& visit,
                               std::string& error);
  // The range histogram of the scope, by day, node and range.
  bool forEachBin(const SCycleScope& scope, const std::function<void(const SCycleBin&)>& visit,
                  std::string& error);
  // Usage of each node in the scope against curve.
  bool usage(const SCycleScope& scope, const SFatigueCurve& curve, CNodeUsages& usages,
             std::string& error);

 private:
  bool ready(std::string& error);

  CStatementCache& statements_;
  std::optional<bool> present_;
};

// The node (kResultNodes index) whose SigmaR name is name, or -1.
int sigmaRNode(std::string_view name);
