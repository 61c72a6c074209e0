/*
 * Replays stored records in time order through a fresh event tracker, which passes the events it
 * finds to the caller's sink. The column list and the row reader share one layout, so they must
 * change together. The upgrade creates its tables first, because the event table, used there as
 * the sink, prepares its statements against them.
 */
#include "result_recorder/event_rebuild.h"

#include <cmath>

#include "result_recorder/event_table.h"
#include "result_recorder/results_schema.h"
#include "result_recorder/sqlite_handle.h"

std::string trackedColumnList() {
  std::string columns = "time_s, time_ns";
  for (int node = 0; node < kResultNodeCount; ++node) {
    // Node n lands at columns 2 + 2n and 3 + 2n, so node 1 is read from 4 and 5.
    columns += ", \"" + sigmaRColumn(node) + "\", \"" + exceededColumn(node) + "\"";
  }
  return columns;
}

void readTrackedRow(sqlite3_stmt* row, STimeStamp& time,
                    std::array<SNodeValues, kResultNodeCount>& nodes) {
  time = {sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1)};
  for (int n = 0; n < kResultNodeCount; ++n) {
    nodes[n].sigmaB = std::nan("");
    // SQLite would read a NULL as 0.0, a real stress value, so NULL is turned into NaN explicitly.
    nodes[n].sigmaR = sqlite3_column_type(row, 2 + 2 * n) == SQLITE_NULL
                          ? std::nan("")
                          : sqlite3_column_double(row, 2 + 2 * n);
    nodes[n].exceeded = sqlite3_column_int(row, 3 + 2 * n);
  }
}

bool rebuildEvents(sqlite3* database, IEventSink& sink, std::string& error) {
  CSqliteStatement select = prepareSqlite(
      database, "SELECT " + trackedColumnList() + " FROM results ORDER BY time_s, time_ns", error);
  if (!select) return false;
  sqlite3_stmt* row = select.get();
  CEventTracker tracker;
  std::array<SNodeValues, kResultNodeCount> nodes{};
  bool wentBack = false;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
    STimeStamp time;
    readTrackedRow(row, time, nodes);
    if (!tracker.add(time, nodes, sink, wentBack)) {
      error = sqlite3_errmsg(database);
      return false;
    }
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(database);
    return false;
  }
  // Reached only after SQLITE_DONE: a read that broke off must not end the active events as if the
  // data stopped there.
  if (!tracker.finish(sink)) {
    error = sqlite3_errmsg(database);
    return false;
  }
  return true;
}

bool upgradeToVersion2(sqlite3* database, std::string& error) {
  if (!execSqlite(database, createVersion2TablesSql(), error)) return false;
  CEventTable table;
  if (!table.prepare(database, error)) return false;
  // The tracker's changes of active events need no writing here: finish()
  // ends them all, and an ended event's row is written whole.
  if (!rebuildEvents(database, table, error)) return false;
  return execSqlite(database, "PRAGMA user_version = 2", error);
}
