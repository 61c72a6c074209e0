/*
 * Answers questions about stored stress cycles with SELECT statements on a connection borrowed
 * from CResultsReader. Methods that read table contents first pass ready(), directly or through
 * settings(), which turns missing cycle tables into an error. The for-each methods bind the scope,
 * step through the rows and hand them to a callback, dropping rows whose node name is unknown.
 * usage() sums the closed cycles and the small-range bins itself, then reuses
 * forEachResidueHalfCycle() for what is still open. Failure is a false return with a text in
 * error.
 */
#include "result_recorder/cycle_reader.h"

#include <cmath>
#include <vector>

namespace {

// ?1, ?2, ?3 of every scoped query: first day, last day, node (NULL: open).
const char* const kScope =
    "(?1 IS NULL OR day >= ?1) AND (?2 IS NULL OR day <= ?2) AND (?3 IS NULL OR node = ?3)";

// SQLITE_TRANSIENT makes SQLite copy the text, so the string may be gone before the statement is
// stepped; bindScope() relies on this for its local node name.
void bindText(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
  if (text) {
    sqlite3_bind_text(statement, index, text->c_str(), static_cast<int>(text->size()),
                      SQLITE_TRANSIENT);
  } else {
    // A NULL parameter makes its "?n IS NULL" test true, which switches that limit off.
    sqlite3_bind_null(statement, index);
  }
}

// The numbers match kScope. The residue query uses just ?2 and ?3, yet binding ?1 there still
// works because SQLite counts parameters up to the highest number used.
void bindScope(sqlite3_stmt* statement, const SCycleScope& scope) {
  bindText(statement, 1, scope.fromDay);
  bindText(statement, 2, scope.toDay);
  std::optional<std::string> node;
  // A negative node leaves the parameter NULL and so selects all nodes. Other values index
  // kResultNodes directly, so the caller must keep them below kResultNodeCount.
  if (scope.node >= 0) node = std::string(kResultNodes[scope.node].sigmaRName);
  bindText(statement, 3, node);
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

// Steps through every row of statement; false when stepping failed.
bool eachRow(sqlite3_stmt* statement, const std::function<void(sqlite3_stmt*)>& visit) {
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) visit(statement);
  // Whatever ends the loop other than SQLITE_DONE is an error, but visit has already seen the rows
  // before it.
  return rc == SQLITE_DONE;
}

}  // namespace

// Compares exactly, case included, and returns the first match.
int sigmaRNode(std::string_view name) {
  for (int node = 0; node < kResultNodeCount; ++node) {
    if (kResultNodes[node].sigmaRName == name) return node;
  }
  return -1;
}

CCycleReader::CCycleReader(const CResultsReader& reader)
    : database_(reader.connection()), path_(reader.path()) {}

// Absent tables are a successful answer with present false. The answer is kept in present_ after
// the first successful look, so tables created later go unnoticed by this object; a failed look
// stores nothing and the next call tries again.
bool CCycleReader::hasTables(bool& present, std::string& error) {
  if (!present_) {
    if (database_ == nullptr) {
      error = path_ + ": the database is not open";
      return false;
    }
    std::string reason;
    CSqliteStatement statement =
        prepareSqlite(database_,
                      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                      "('cycle_settings', 'cycle_bins', 'cycles', 'cycle_residue')",
                      reason);
    if (!statement) {
      error = path_ + ": cannot look for the cycle tables: " + reason;
      return false;
    }
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
      error = sqliteError(database_, path_, "cannot look for the cycle tables");
      return false;
    }
    // Table names are unique in a database, so 4 means that the whole set exists. With three of
    // them the database counts as having none.
    present_ = sqlite3_column_int(statement.get(), 0) == 4;
  }
  present = *present_;
  return true;
}

bool CCycleReader::ready(std::string& error) {
  bool present = false;
  if (!hasTables(present, error)) return false;
  if (!present) {
    error = path_ + ": no cycle tables (written before stress cycles were counted)";
    return false;
  }
  return true;
}

bool CCycleReader::settings(SCycleSettings& settings, std::string& error) {
  if (!ready(error)) return false;
  std::string reason;
  CSqliteStatement statement =
      prepareSqlite(database_, "SELECT gate, significant, bin FROM cycle_settings", reason);
  if (!statement) {
    error = path_ + ": cannot read the cycle settings: " + reason;
    return false;
  }
  const int rc = sqlite3_step(statement.get());
  if (rc != SQLITE_ROW) {
    // With no row there is no SQLite error to quote, hence the separate text.
    error = rc == SQLITE_DONE ? path_ + ": the cycle settings are missing"
                              : sqliteError(database_, path_, "cannot read the cycle settings");
    return false;
  }
  settings.gate = sqlite3_column_double(statement.get(), 0);
  settings.significant = sqlite3_column_double(statement.get(), 1);
  settings.bin = sqlite3_column_double(statement.get(), 2);
  // Written as negated comparisons so that NaN fails too. A NULL bin reads as 0 and is refused
  // here, before usage() divides by it. On this failure the caller's settings have already been
  // overwritten.
  if (!(settings.bin > 0) || !(settings.significant >= 0)) {
    error = path_ + ": the cycle settings are broken (bin " + std::to_string(settings.bin) + ")";
    return false;
  }
  return true;
}

bool CCycleReader::forEachCycle(const SCycleScope& scope,
                                const std::function<void(const SStressCycle&)>& visit,
                                std::string& error) {
  if (!ready(error)) return false;
  std::string reason;
  CSqliteStatement statement = prepareSqlite(
      database_,
      std::string("SELECT node, day, range, mean, start_s, start_ns, end_s, end_ns FROM cycles "
                  "WHERE ") +
          kScope + " ORDER BY end_s, end_ns, node",
      reason);
  if (!statement) {
    error = path_ + ": cannot read the cycles: " + reason;
    return false;
  }
  bindScope(statement.get(), scope);
  // One object serves all rows, and its count keeps the default 1. A visitor must copy what it
  // wants to keep, as the next row overwrites it.
  SStressCycle cycle;
  const bool read = eachRow(statement.get(), [&](sqlite3_stmt* row) {
    cycle.node = columnNode(row, 0);
    if (cycle.node < 0) return;  // a node this program does not report
    cycle.day = columnText(row, 1);
    cycle.range = sqlite3_column_double(row, 2);
    cycle.mean = sqlite3_column_double(row, 3);
    cycle.start = {sqlite3_column_int64(row, 4), sqlite3_column_int64(row, 5)};
    cycle.end = {sqlite3_column_int64(row, 6), sqlite3_column_int64(row, 7)};
    visit(cycle);
  });
  if (!read) error = sqliteError(database_, path_, "cannot read the cycles");
  return read;
}

// The scope's fromDay has no effect: the residue is a state at one moment, not a sum over days.
// Points are collected completely before the first visit, so unlike forEachCycle() a failed read
// delivers nothing.
bool CCycleReader::forEachResidueHalfCycle(const SCycleScope& scope,
                                           const std::function<void(const SStressCycle&)>& visit,
                                           std::string& error) {
  if (!ready(error)) return false;
  std::string reason;
  // The newest kept state of each node up to the scope's last day.
  CSqliteStatement statement = prepareSqlite(
      database_,
      "SELECT r.node, r.value, r.time_s, r.time_ns FROM cycle_residue r JOIN "
      "(SELECT node, max(day) AS day FROM cycle_residue WHERE (?2 IS NULL OR day <= ?2) AND "
      "(?3 IS NULL OR node = ?3) GROUP BY node) newest "
      "ON r.node = newest.node AND r.day = newest.day ORDER BY r.node, r.seq",
      reason);
  if (!statement) {
    error = path_ + ": cannot read the cycle residue: " + reason;
    return false;
  }
  bindScope(statement.get(), scope);
  struct SPoint {
    double value;
    STimeStamp time;
  };
  // Indexed by node; within a node the query's ORDER BY seq keeps the turning points in their
  // stored order, which the pairing below depends on.
  std::array<std::vector<SPoint>, kResultNodeCount> residues;
  const bool read = eachRow(statement.get(), [&](sqlite3_stmt* row) {
    const int node = columnNode(row, 0);
    if (node < 0) return;
    residues[static_cast<std::size_t>(node)].push_back(
        {sqlite3_column_double(row, 1),
         {sqlite3_column_int64(row, 2), sqlite3_column_int64(row, 3)}});
  });
  if (!read) {
    error = sqliteError(database_, path_, "cannot read the cycle residue");
    return false;
  }
  for (int node = 0; node < kResultNodeCount; ++node) {
    const std::vector<SPoint>& points = residues[static_cast<std::size_t>(node)];
    // Neighbouring points form one half cycle, so n points give n - 1 of them, and a node with no
    // point or one point gives none.
    for (std::size_t i = 1; i < points.size(); ++i) {
      SStressCycle half;
      half.node = node;
      // Points 10, 60, 30 give ranges 50 and 30 with means 35 and 45, each counted as 0.5.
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
  // The table stores bin numbers, so the bin width is needed to turn them into MPa.
  SCycleSettings limits;
  if (!settings(limits, error)) return false;
  std::string reason;
  CSqliteStatement statement =
      prepareSqlite(database_,
                    std::string("SELECT node, day, range_bin, sum(count) FROM cycle_bins WHERE ") +
                        kScope + " GROUP BY day, node, range_bin ORDER BY day, node, range_bin",
                    reason);
  if (!statement) {
    error = path_ + ": cannot read the cycle histogram: " + reason;
    return false;
  }
  bindScope(statement.get(), scope);
  SCycleBin bin;
  const bool read = eachRow(statement.get(), [&](sqlite3_stmt* row) {
    bin.node = columnNode(row, 0);
    if (bin.node < 0) return;
    bin.day = columnText(row, 1);
    const auto index = static_cast<double>(sqlite3_column_int64(row, 2));
    // With a width of 5, range_bin 3 becomes 15 to 20.
    bin.rangeFrom = index * limits.bin;
    bin.rangeTo = (index + 1) * limits.bin;
    bin.count = sqlite3_column_int64(row, 3);
    visit(bin);
  });
  if (!read) error = sqliteError(database_, path_, "cannot read the cycle histogram");
  return read;
}

// Clears usages first, then adds up three disjoint parts: large cycles by exact range, smaller
// ones by bin, and the residue. A failure on the way can leave partial sums, so usages counts only
// when true is returned.
bool CCycleReader::usage(const SCycleScope& scope, const SFatigueCurve& curve, CNodeUsages& usages,
                         std::string& error) {
  usages = {};
  SCycleSettings limits;
  if (!settings(limits, error)) return false;
  std::string reason;
  // Significant cycles are few and their ranges all differ: each one goes
  // to the curve as it is read (grouping them would sort the table).
  CSqliteStatement closed = prepareSqlite(
      database_, std::string("SELECT node, range, 1 FROM cycles WHERE ") + kScope, reason);
  // The bins below the significance level, mean bins summed in the order of
  // the table's key (no sort); the larger cycles are in `cycles` with their
  // exact range (significant is a whole number of bins).
  CSqliteStatement binned =
      closed ? prepareSqlite(database_,
                             std::string("SELECT node, range_bin, sum(count) FROM cycle_bins "
                                         "WHERE ") +
                                 kScope + " AND range_bin < ?4 GROUP BY node, day, range_bin",
                             reason)
             : CSqliteStatement();
  // binned stays empty when closed failed to prepare, so this one test covers both statements and
  // reason tells of the one that failed.
  if (!binned) {
    error = path_ + ": cannot sum the cycles: " + reason;
    return false;
  }
  bindScope(closed.get(), scope);
  bindScope(binned.get(), scope);
  // With significant 50 and bin 5 the limit is 10: bins 0 to 9 are summed here, while ranges from
  // 50 up come from the cycles table, so no cycle enters twice. Rounding keeps a quotient such as
  // 9.9999 from becoming 9.
  sqlite3_bind_int64(binned.get(), 4, std::llround(limits.significant / limits.bin));
  const bool read =
      eachRow(closed.get(),
              [&](sqlite3_stmt* row) {
                const int node = columnNode(row, 0);
                if (node < 0) return;
                usages[static_cast<std::size_t>(node)].closed +=
                    cycleUsage(curve, node, sqlite3_column_double(row, 1),
                               static_cast<double>(sqlite3_column_int64(row, 2)));
              }) &&
      eachRow(binned.get(), [&](sqlite3_stmt* row) {
        const int node = columnNode(row, 0);
        if (node < 0) return;
        // Bin 3 of width 5 holds ranges from 15 to below 20, and its cycles are all charged as 20.
        const double upperEdge = static_cast<double>(sqlite3_column_int64(row, 1) + 1) * limits.bin;
        usages[static_cast<std::size_t>(node)].closed +=
            cycleUsage(curve, node, upperEdge, static_cast<double>(sqlite3_column_int64(row, 2)));
      });
  if (!read) {
    error = sqliteError(database_, path_, "cannot sum the cycles");
    return false;
  }
  // Runs last and with the same scope, but looks up the residue by toDay and node alone.
  return forEachResidueHalfCycle(
      scope,
      [&](const SStressCycle& half) {
        usages[static_cast<std::size_t>(half.node)].residue +=
            cycleUsage(curve, half.node, half.range, half.count);
      },
      error);
}
