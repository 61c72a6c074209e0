// Test support: a results database of many stored days, written fast by
// rows with SQL (a writer would take minutes for a year), its events made
// from those rows the way an upgrade makes them. Days are UTC days from
// kYearStart, up to kHistoryEnd; each holds four records, except the gap days
// (none) and the dense day (one record a second). Node 0 is over the limit
// from noon of kStretchDay for two days, ten minutes of every hour of the
// dense day and through the last three days (its last stretch left active,
// as a running recorder leaves it); node 1 over all of every seventh day.
// Everything but node 1 lies in the last month, so a history that starts
// earlier differs from a month's only by its older days.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "result_recorder/event_rebuild.h"
#include "result_recorder/event_table.h"
#include "result_recorder/results_schema.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/sqlite_handle.h"

namespace resultstest {

inline constexpr std::int64_t kYearStart = 1767225600;  // 2026-01-01 00:00 UTC
inline constexpr std::int64_t kHistoryEnd = 365;
inline constexpr std::int64_t kMonthStart = kHistoryEnd - 31;  // from a day node 1 is over
inline constexpr std::int64_t kStretchDay = 340;
inline constexpr std::int64_t kDenseDay = 350;
inline constexpr std::int64_t kGapFirstDay = 354;  // days 354-357 hold no records
inline constexpr std::int64_t kGapEndDay = 358;

inline std::int64_t dayStartUtc(std::int64_t day) { return kYearStart + day * 86400; }

// Writes the days [firstDay, kHistoryEnd) into a new database at path.
inline void writeHistory(const std::string& path, std::int64_t firstDay) {
  const std::int64_t days = kHistoryEnd;
  {
    CResultsWriter writer;  // the schema as the recorder makes it
    std::string error;
    ASSERT_TRUE(writer.open(path, error)) << error;
    ASSERT_TRUE(writer.finish(error)) << error;
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &raw));
  CSqliteDatabase database(raw);
  const std::string day = "((t - " + std::to_string(kYearStart) + ") / 86400)";
  const std::string second = "((t - " + std::to_string(kYearStart) + ") % 86400)";
  const std::string stretch = std::to_string(kStretchDay);
  const std::string over0 = "(" + day + " = " + stretch + " AND " + second + " >= 43200 OR " + day +
                            " = " + stretch + " + 1 OR " + day + " = " + stretch + " + 2 AND " +
                            second + " < 43200 OR " + day + " = " + std::to_string(kDenseDay) +
                            " AND t % 3600 < 600 OR " + day + " >= " + std::to_string(days - 3) +
                            ")";
  const std::string over1 = "(" + day + " % 7 = 5)";
  std::string values = "t, 0";
  for (int node = 0; node < kResultNodeCount; ++node) {
    const std::string over = node == 0 ? over0 : node == 1 ? over1 : "0";
    values += ", 100.0 + " + std::to_string(node) + ", CASE WHEN " + over +
              " THEN 600.0 ELSE 500.0 END, CASE WHEN " + over + " THEN 1 ELSE 0 END";
  }
  const std::string insert = "INSERT OR IGNORE INTO results (" + resultsColumnList() + ") SELECT " +
                             values + " FROM times";
  const std::string sparse =
      "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(firstDay * 4) +
      " UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + std::to_string(days * 4) +
      "), times(t) AS (SELECT " + std::to_string(kYearStart) +
      " + (i / 4) * 86400 + (i % 4) * 21600 + 3600 + (i * 37) % 600 FROM n WHERE i / 4 < " +
      std::to_string(kGapFirstDay) + " OR i / 4 >= " + std::to_string(kGapEndDay) + ") ";
  const std::string dense = "WITH RECURSIVE times(t) AS (SELECT " +
                            std::to_string(dayStartUtc(kDenseDay)) +
                            " UNION ALL SELECT t + 1 FROM times WHERE t + 1 < " +
                            std::to_string(dayStartUtc(kDenseDay + 1)) + ") ";
  std::string error;
  ASSERT_TRUE(execSqlite(raw, "BEGIN", error)) << error;
  ASSERT_TRUE(execSqlite(raw, sparse + insert, error)) << error;
  ASSERT_TRUE(execSqlite(raw, dense + insert, error)) << error;
  CEventTable table;
  ASSERT_TRUE(table.prepare(raw, error)) << error;
  ASSERT_TRUE(rebuildEvents(raw, table, error)) << error;
  ASSERT_TRUE(execSqlite(raw,
                         "UPDATE events SET ended_by = NULL, end_s = NULL, end_ns = NULL WHERE id ="
                         " (SELECT max(id) FROM events WHERE kind = 'over_limit' AND node = '" +
                             sigmaRColumn(0) + "')",
                         error))
      << error;
  ASSERT_TRUE(execSqlite(raw, "COMMIT", error)) << error;
}

}  // namespace resultstest
