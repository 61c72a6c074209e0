#include "result_recorder/cycle_reader.h"

#include <cmath>
#include <vector>

namespace {

// ?1, ?2, ?3 of every scoped query: first day, last day, node (NULL: open).
const char* const kScope =
    "(?1 IS NULL OR day >= ?1) AND (?2 IS NULL OR day <= ?2) AND (?3 IS NULL OR node = ?3)";

std::optional<std::string_view> viewOf(const std::optional<std::string>& text) {
  if (text) return std::string_view(*text);
  return std::nullopt;
}

CQuery& bindScope(CQuery& query, const SCycleScope& scope) {
  std::optional<std::string_view> node;
  if (scope.node >= 0) node = kResultNodes[scope.node].sigmaRName;
  return query.bind(1, viewOf(scope.fromDay)).bind(2, viewOf(scope.toDay)).bind(3, node);
}

// The copy is made before the next step, which would invalidate SQLite's pointer. A NULL column
// gives a null pointer, from which no std::string may be built.
std::string columnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

int columnNode(sqlite3_stmt* statement, int column) {
  return sigmaRNode(columnText(statement, column));
}

// Steps through every row of query; false with error when stepping failed.
bool eachRow(CQuery& query, const std::function<void(sqlite3_stmt*)>& visit, std::string& error) {
  return query.forEachRow(
      [&](sqlite3_stmt* row) {
        visit(row);
        return true;
      },
      error);
}

}  // namespace

// Compares exactly, case included, and returns the first match.
int sigmaRNode(std::string_view name) {
  for (int node = 0; node < kResultNodeCount; ++node) {
    if (kResultNodes[node].sigmaRName == name) return node;
  }
  return -1;
}

CCycleReader::CCycleReader(CResultsReader& reader) : statements_(reader.statements()) {}

bool CCycleReader::hasTables(bool& present, std::string& error) {
  if (!present_) {
    std::int64_t tables = 0;
    bool found = false;
    CQuery query(statements_,
                 "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                 "('cycle_settings', 'cycle_bins', 'cycles', 'cycle_residue')",
                 "look for the cycle tables");
    if (!query.integer(tables, found, error)) return false;
    present_ = tables == 4;
  }
  present = *present_;
  return true;
}

bool CCycleReader::ready(std::string& error) {
  bool present = false;
  if (!hasTables(present, error)) return false;
  if (!present) {
    error = statements_.path() + ": no cycle tables (written before stress cycles were counted)";
    return false;
  }
  return true;
}

bool CCycleReader::settings(SCycleSettings& settings, std::string& error) {
  if (!ready(error)) return false;
  CQuery query(statements_, "SELECT gate, significant, bin FROM cycle_settings",
               "read the cycle settings");
  bool found = false;
  if (!query.firstRow(found, error)) return false;
  if (!found) {
    error = statements_.path() + ": the cycle settings are missing";
    return false;
  }
  settings.gate = sqlite3_column_double(query.statement(), 0);
  settings.significant = sqlite3_column_double(query.statement(), 1);
  settings.bin = sqlite3_column_double(query.statement(), 2);
  if (!(settings.bin > 0) || !(settings.significant >= 0)) {
    error = statements_.path() + ": the cycle settings are broken (bin " +
            std::to_string(settings.bin) + ")";
    return false;
  }
  return true;
}

bool CCycleReader::forEachCycle(const SCycleScope& scope,
                                const std::function<void(const SStressCycle&)>& visit,
                                std::string& error) {
  if (!ready(error)) return false;
  CQuery query(
      statements_,
      std::string("SELECT node, day, range, mean, start_s, start_ns, end_s, end_ns FROM cycles "
                  "WHERE ") +
          kScope + " ORDER BY end_s, end_ns, node",
      "read the cycles");
  SStressCycle cycle;
  return eachRow(
      bindScope(query, scope),
      [&](sqlite3_stmt* row) {
        cycle.node = columnNode(row, 0);
        if (cycle.node < 0) return;  // a node this program does not report
        cycle.day = columnText(row, 1);
        cycle.range = sqlite3_column_double(row, 2);
        cycle.mean = sqlite3_column_double(row, 3);
        cycle.start = {sqlite3_column_int64(row, 4), sqlite3_column_int64(row, 5)};
        cycle.end = {sqlite3_column_int64(row, 6), sqlite3_column_int64(row, 7)};
        visit(cycle);
      },
      error);
}

bool CCycleReader::forEachResidueHalfCycle(const SCycleScope& scope,
                                           const std::function<void(const SStressCycle&)>& visit,
                                           std::string& error) {
  if (!ready(error)) return false;
  // The newest kept state of each node up to the scope's last day.
  CQuery query(
      statements_,
      "SELECT r.node, r.value, r.time_s, r.time_ns FROM cycle_residue r JOIN "
      "(SELECT node, max(day) AS day FROM cycle_residue WHERE (?2 IS NULL OR day <= ?2) AND "
      "(?3 IS NULL OR node = ?3) GROUP BY node) newest "
      "ON r.node = newest.node AND r.day = newest.day ORDER BY r.node, r.seq",
      "read the cycle residue");
  struct SPoint {
    double value;
    STimeStamp time;
  };
  std::array<std::vector<SPoint>, kResultNodeCount> residues;
  const bool read = eachRow(
      bindScope(query, scope),
      [&](sqlite3_stmt* row) {
        const int node = columnNode(row, 0);
        if (node < 0) return;
        residues[static_cast<std::size_t>(node)].push_back(
            {sqlite3_column_double(row, 1),
             {sqlite3_column_int64(row, 2), sqlite3_column_int64(row, 3)}});
      },
      error);
  if (!read) return false;
  for (int node = 0; node < kResultNodeCount; ++node) {
    const std::vector<SPoint>& points = residues[static_cast<std::size_t>(node)];
    for (std::size_t i = 1; i < points.size(); ++i) {
      SStressCycle half;
      half.node = node;
      half.range = std::fabs(points[i].value - points[i - 1].value);
      half.mean = (points[i].value + points[i - 1].value) / 2;
      half.count = 0.5;
      half.start = points[i - 1].time;
      half.end = points[i].time;
      visit(half);
    }
  }
  return true;
}

bool CCycleReader::forEachBin(const SCycleScope& scope,
                              const std::function<void(const SCycleBin&)>& visit,
                              std::string& error) {
  SCycleSettings limits;
  if (!settings(limits, error)) return false;
  CQuery query(statements_,
               std::string("SELECT node, day, range_bin, sum(count) FROM cycle_bins WHERE ") +
                   kScope + " GROUP BY day, node, range_bin ORDER BY day, node, range_bin",
               "read the cycle histogram");
  SCycleBin bin;
  return eachRow(
      bindScope(query, scope),
      [&](sqlite3_stmt* row) {
        bin.node = columnNode(row, 0);
        if (bin.node < 0) return;
        bin.day = columnText(row, 1);
        const auto index = static_cast<double>(sqlite3_column_int64(row, 2));
        bin.rangeFrom = index * limits.bin;
        bin.rangeTo = (index + 1) * limits.bin;
        bin.count = sqlite3_column_int64(row, 3);
        visit(bin);
      },
      error);
}

bool CCycleReader::usage(const SCycleScope& scope, const SFatigueCurve& curve, CNodeUsages& usages,
                         std::string& error) {
  usages = {};
  SCycleSettings limits;
  if (!settings(limits, error)) return false;
  // Significant cycles are few and their ranges all differ: each one goes
  // to the curve as it is read (grouping them would sort the table).
  CQuery closed(statements_, std::string("SELECT node, range, 1 FROM cycles WHERE ") + kScope,
                "sum the cycles");
  // The bins below the significance level, mean bins summed in the order of
  // the table's key (no sort); the larger cycles are in `cycles` with their
  // exact range (significant is a whole number of bins).
  CQuery binned(statements_,
                std::string("SELECT node, range_bin, sum(count) FROM cycle_bins WHERE ") + kScope +
                    " AND range_bin < ?4 GROUP BY node, day, range_bin",
                "sum the cycles");
  bindScope(binned, scope).bind(4, std::llround(limits.significant / limits.bin));
  const bool read = eachRow(
                        bindScope(closed, scope),
                        [&](sqlite3_stmt* row) {
                          const int node = columnNode(row, 0);
                          if (node < 0) return;
                          usages[static_cast<std::size_t>(node)].closed +=
                              cycleUsage(curve, node, sqlite3_column_double(row, 1),
                                         static_cast<double>(sqlite3_column_int64(row, 2)));
                        },
                        error) &&
                    eachRow(
                        binned,
                        [&](sqlite3_stmt* row) {
                          const int node = columnNode(row, 0);
                          if (node < 0) return;
                          const double upperEdge =
                              static_cast<double>(sqlite3_column_int64(row, 1) + 1) * limits.bin;
                          usages[static_cast<std::size_t>(node)].closed +=
                              cycleUsage(curve, node, upperEdge,
                                         static_cast<double>(sqlite3_column_int64(row, 2)));
                        },
                        error);
  if (!read) return false;
  return forEachResidueHalfCycle(
      scope,
      [&](const SStressCycle& half) {
        usages[static_cast<std::size_t>(half.node)].residue +=
            cycleUsage(curve, half.node, half.range, half.count);
      },
      error);
}
