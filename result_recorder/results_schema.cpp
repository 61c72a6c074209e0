#include "result_recorder/results_schema.h"

#include "result_recorder/sqlite_handle.h"

namespace {

// Column names such as 10JEC11SB901 begin with a digit, which SQL accepts as an identifier only
// inside double quotes.
std::string quoted(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text.append(1, '"').append(name).append(1, '"');
  return text;
}

// The single integer a PRAGMA or count query answers; false with error.
bool queryInteger(sqlite3* database, const char* sql, std::int64_t& value, std::string& error) {
  CSqliteStatement statement = prepareSqlite(database, sql, error);
  if (!statement) return false;
  // A query that yields no row counts as a failure too, and value then keeps what it held.
  if (sqlite3_step(statement.get()) != SQLITE_ROW) {
    error = sqlite3_errmsg(database);
    return false;
  }
  value = sqlite3_column_int64(statement.get(), 0);
  return true;
}

}  // namespace

std::string sigmaBColumn(int node) { return std::string(kResultNodes[node].sigmaBName); }
std::string sigmaRColumn(int node) { return std::string(kResultNodes[node].sigmaRName); }
// The suffix is added before quoting, so it ends up inside the quotes: "10JEC11SR901_exceeded".
std::string exceededColumn(int node) { return sigmaRColumn(node) + "_exceeded"; }

std::string createResultsTableSql() {
  std::string sql = "CREATE TABLE results (time_s INTEGER NOT NULL, time_ns INTEGER NOT NULL";
  for (int node = 0; node < kResultNodeCount; ++node) {
    // The two values may be NULL because the writer binds NaN as NULL; the flag always has a
    // value.
    sql += ", " + quoted(sigmaBColumn(node)) + " REAL";
    sql += ", " + quoted(sigmaRColumn(node)) + " REAL";
    sql += ", " + quoted(exceededColumn(node)) + " INTEGER NOT NULL";
  }
  // Rows lie in key order, so reading a time range needs no further index. A second record with
  // both time parts equal conflicts with the key, which is how the writer notices a duplicate.
  sql += ", PRIMARY KEY (time_s, time_ns)) WITHOUT ROWID";
  return sql;
}

std::string createDaysViewSql() {
  // The time is first read as Unix seconds, then shifted to local time. The YYYY-MM-DD text sorts
  // by date.
  return "CREATE VIEW days AS SELECT date(time_s, 'unixepoch', 'localtime') AS day,"
         " min(time_s) AS first_s, max(time_s) AS last_s, count(*) AS records"
         " FROM results GROUP BY day ORDER BY day";
}

std::string createVersion2TablesSql() {
  std::string columns;
  for (int node = 0; node < kResultNodeCount; ++node) {
    columns += ", " + quoted(sigmaBColumn(node)) + " REAL";
    columns += ", " + quoted(sigmaRColumn(node)) + " REAL";
    columns += ", " + quoted(exceededColumn(node)) + " INTEGER NOT NULL";
  }
  // superseded has no key on the time, so one time stamp can be kept there repeatedly; SQLite
  // numbers arrival itself when an insert omits it.
  return "CREATE TABLE events (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, node TEXT,"
         " start_s INTEGER NOT NULL, start_ns INTEGER NOT NULL, end_s INTEGER, end_ns INTEGER,"
         " ended_by TEXT, peak REAL, peak_s INTEGER, peak_ns INTEGER, records INTEGER NOT NULL,"
         " last_s INTEGER NOT NULL, last_ns INTEGER NOT NULL, step_ns INTEGER NOT NULL);"
         " CREATE INDEX events_by_start ON events (start_s);"
         " CREATE TABLE superseded (arrival INTEGER PRIMARY KEY,"
         " time_s INTEGER NOT NULL, time_ns INTEGER NOT NULL" +
         columns +
         ");"
         " CREATE TABLE rejected (arrival INTEGER PRIMARY KEY, time_s INTEGER, time_ns INTEGER,"
         " reason TEXT NOT NULL, record BLOB NOT NULL)";
}

std::string createVersion3TablesSql() {
  // cycles has no key, so equal cycles stay separate rows, while cycle_bins holds one count per
  // node, day and bin pair.
  return "CREATE TABLE cycle_settings (gate REAL NOT NULL, significant REAL NOT NULL,"
         " bin REAL NOT NULL);"
         " CREATE TABLE cycle_bins (node TEXT NOT NULL, day TEXT NOT NULL,"
         " range_bin INTEGER NOT NULL, mean_bin INTEGER NOT NULL, count INTEGER NOT NULL,"
         " PRIMARY KEY (node, day, range_bin, mean_bin)) WITHOUT ROWID;"
         " CREATE TABLE cycles (node TEXT NOT NULL, day TEXT NOT NULL, range REAL NOT NULL,"
         " mean REAL NOT NULL, start_s INTEGER NOT NULL, start_ns INTEGER NOT NULL,"
         " end_s INTEGER NOT NULL, end_ns INTEGER NOT NULL);"
         " CREATE INDEX cycles_by_node_end ON cycles (node, end_s);"
         " CREATE TABLE cycle_residue (node TEXT NOT NULL, day TEXT NOT NULL,"
         " seq INTEGER NOT NULL, value REAL NOT NULL, time_s INTEGER NOT NULL,"
         " time_ns INTEGER NOT NULL, confirmed INTEGER NOT NULL,"
         " PRIMARY KEY (node, day, seq)) WITHOUT ROWID";
}

namespace {

// The quarter hour of a second, rounded down (SQLite's / rounds towards
// zero); the same as quarterOf().
std::string quarterSql(const char* sec) {
  const std::string s = sec;
  const std::string quarter = std::to_string(kQuarterSeconds);
  return "(CASE WHEN " + s + " >= 0 THEN " + s + " / " + quarter + " ELSE (" + s + " + 1) / " +
         quarter + " - 1 END)";
}

}  // namespace

std::int64_t quarterOf(std::int64_t sec) {
  return sec >= 0 ? sec / kQuarterSeconds : (sec + 1) / kQuarterSeconds - 1;
}

std::string createVersion4TablesSql() {
  const std::string added = quarterSql("NEW.time_s");
  const std::string gone = quarterSql("OLD.time_s");
  const std::string count = "INSERT INTO quarter_counts (quarter, records) VALUES (" + added +
                            ", 1) ON CONFLICT (quarter) DO UPDATE SET records = records + 1;";
  const std::string uncount =
      "UPDATE quarter_counts SET records = records - 1 WHERE quarter = " + gone +
      "; DELETE FROM quarter_counts WHERE quarter = " + gone + " AND records = 0;";
  return "CREATE TABLE arrivals (batches INTEGER NOT NULL, last_s INTEGER, last_ns INTEGER);"
         " CREATE TABLE quarter_counts (quarter INTEGER PRIMARY KEY, records INTEGER NOT NULL);"
         " CREATE TRIGGER results_counted AFTER INSERT ON results BEGIN " +
         count +
         " END;"
         " CREATE TRIGGER results_uncounted AFTER DELETE ON results BEGIN " +
         uncount +
         " END;"
         " CREATE TRIGGER results_recounted AFTER UPDATE OF time_s ON results BEGIN " +
         uncount + " " + count + " END";
}

std::string fillVersion4TablesSql() {
  return "INSERT INTO quarter_counts (quarter, records) SELECT " + quarterSql("time_s") +
         " AS quarter, count(*) FROM results GROUP BY quarter;"
         " INSERT INTO arrivals (batches, last_s, last_ns) SELECT 0, max(time_s),"
         " (SELECT max(time_ns) FROM results WHERE time_s = (SELECT max(time_s) FROM results))"
         " FROM results";
}

std::string eventsColumnList() {
  return "id, kind, node, start_s, start_ns, end_s, end_ns, ended_by, peak, peak_s, peak_ns,"
         " records, last_s, last_ns, step_ns";
}

// Node n takes positions 3 + 3n to 5 + 3n, counted from 1; 22 nodes give 2 + 3 * 22 = 68 columns.
std::string resultsColumnList() {
  std::string list = "time_s, time_ns";
  for (int node = 0; node < kResultNodeCount; ++node) {
    list += ", " + quoted(sigmaBColumn(node)) + ", " + quoted(sigmaRColumn(node)) + ", " +
            quoted(exceededColumn(node));
  }
  return list;
}

ESchemaState checkResultsSchema(sqlite3* database, const std::string& path, std::string& error) {
  std::int64_t applicationId = 0;
  std::int64_t version = 0;
  std::int64_t objects = 0;
  std::string reason;
  // The first read of the header is where a file that is no database fails.
  if (!queryInteger(database, "PRAGMA application_id", applicationId, reason) ||
      !queryInteger(database, "PRAGMA user_version", version, reason) ||
      !queryInteger(database, "SELECT count(*) FROM sqlite_master", objects, reason)) {
    error = path + ": cannot read the database: " + reason;
    return ESchemaState::kRefused;
  }
  if (applicationId == 0 && version == 0 && objects == 0) return ESchemaState::kEmpty;
  if (applicationId != kResultsApplicationId) {
    error = path + ": not a results database (application id " + std::to_string(applicationId) +
            ", expected " + std::to_string(kResultsApplicationId) + ")";
    return ESchemaState::kRefused;
  }
  if (version == 1) return ESchemaState::kVersion1;
  if (version == 2) return ESchemaState::kVersion2;
  if (version == 3) return ESchemaState::kVersion3;
  if (version != kResultsSchemaVersion) {
    error = path + ": results database of schema version " + std::to_string(version) +
            ", this program knows version " + std::to_string(kResultsSchemaVersion);
    return ESchemaState::kRefused;
  }
  return ESchemaState::kOurs;
}
