// Test support: the stress cycle tables in a database made by the results
// writer, and rows put into them the way the writer's counting stores them.
//
// The writer makes the tables; a test that wants other settings, or a
// database of its own without the writer, gets them from addCycleTables.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "result_recorder/results_schema.h"
#include "result_recorder/sqlite_handle.h"

namespace cyclestest {

// The tables (when the writer has not made them) with no rows but their one
// settings row, for rows a test works out by hand; false with error on
// failure. Free of gtest, for the benchmarks too.
inline bool addCycleTables(sqlite3* database, double gate, double significant, double bin,
                           std::string& error) {
  std::string reason;
  CSqliteStatement present =
      prepareSqlite(database, "SELECT 1 FROM sqlite_master WHERE name = 'cycle_settings'", reason);
  if (!present) {
    error = reason;
    return false;
  }
  if (sqlite3_step(present.get()) != SQLITE_ROW &&
      !execSqlite(database, createVersion3TablesSql(), error)) {
    return false;
  }
  char settings[256];
  std::snprintf(
      settings, sizeof settings,
      "DELETE FROM cycle_bins; DELETE FROM cycles; DELETE FROM cycle_residue;"
      " DELETE FROM cycle_settings; INSERT INTO cycle_settings VALUES (%.17g, %.17g, %.17g)",
      gate, significant, bin);
  return execSqlite(database, settings, error);
}

// Makes a database the writer made into one of before the cycles were
// counted (schema version 2: no cycle tables, and none of what came
// after them); false with error.
inline bool dropCycleTables(const std::string& path, std::string& error) {
  CSqliteDatabase database = openSqlite(path, SQLITE_OPEN_READWRITE, error);
  return database &&
         execSqlite(database.get(),
                    "DROP TABLE cycle_bins; DROP TABLE cycles; DROP TABLE cycle_residue;"
                    " DROP TABLE cycle_settings; DROP TRIGGER results_counted;"
                    " DROP TRIGGER results_uncounted; DROP TRIGGER results_recounted;"
                    " DROP TABLE quarter_counts; DROP TABLE arrivals; PRAGMA user_version = 2",
                    error);
}

// Writes to a database file of the tests (which no recorder has open).
class CCycleRows {
 public:
  explicit CCycleRows(const std::string& path) {
    std::string error;
    database_ = openSqlite(path, SQLITE_OPEN_READWRITE, error);
    EXPECT_TRUE(database_) << error;
  }

  void exec(const std::string& sql) {
    std::string error;
    EXPECT_TRUE(execSqlite(database_.get(), sql, error)) << error << "\n" << sql;
  }

  // The tables (when the writer has not made them) and their one settings row.
  void addCycleTables(double gate, double significant, double bin) {
    std::string error;
    EXPECT_TRUE(cyclestest::addCycleTables(database_.get(), gate, significant, bin, error))
        << error;
  }

  void cycle(const std::string& node, const std::string& day, double range, double mean,
             std::int64_t startS, std::int64_t startNs, std::int64_t endS, std::int64_t endNs) {
    exec("INSERT INTO cycles VALUES ('" + node + "', '" + day + "', " + number(range) + ", " +
         number(mean) + ", " + std::to_string(startS) + ", " + std::to_string(startNs) + ", " +
         std::to_string(endS) + ", " + std::to_string(endNs) + ")");
  }

  void bin(const std::string& node, const std::string& day, int rangeBin, int meanBin,
           std::int64_t count) {
    exec("INSERT INTO cycle_bins VALUES ('" + node + "', '" + day + "', " +
         std::to_string(rangeBin) + ", " + std::to_string(meanBin) + ", " + std::to_string(count) +
         ")");
  }

  void residue(const std::string& node, const std::string& day, int seq, double value,
               std::int64_t timeS, std::int64_t timeNs, bool confirmed) {
    exec("INSERT INTO cycle_residue VALUES ('" + node + "', '" + day + "', " + std::to_string(seq) +
         ", " + number(value) + ", " + std::to_string(timeS) + ", " + std::to_string(timeNs) +
         ", " + (confirmed ? "1" : "0") + ")");
  }

 private:
  static std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
  }

  CSqliteDatabase database_;
};

}  // namespace cyclestest
