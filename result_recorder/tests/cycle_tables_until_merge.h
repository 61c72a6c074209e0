// Test support: the stress cycle tables in a database made by the results
// writer, and rows put into them the way the writer's counting stores them.
//
// UNTIL THE MERGE with the writer that counts cycles, the tables are made
// here from the agreed statements (cycleTablesSqlUntilMerge); after it that
// function gives way to the schema's createCycleTablesSql() and the writer
// makes the tables itself (addCycleTables then only sets the settings).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "result_recorder/sqlite_handle.h"

namespace cyclestest {

inline std::string cycleTablesSqlUntilMerge() {
  return "CREATE TABLE cycle_settings (gate REAL NOT NULL, significant REAL NOT NULL, bin REAL NOT "
         "NULL);"
         "CREATE TABLE cycle_bins (node TEXT NOT NULL, day TEXT NOT NULL, range_bin INTEGER NOT "
         "NULL, mean_bin INTEGER NOT NULL, count INTEGER NOT NULL, PRIMARY KEY (node, day, "
         "range_bin, mean_bin)) WITHOUT ROWID;"
         "CREATE TABLE cycles (node TEXT NOT NULL, day TEXT NOT NULL, range REAL NOT NULL, mean "
         "REAL NOT NULL, start_s INTEGER NOT NULL, start_ns INTEGER NOT NULL, end_s INTEGER NOT "
         "NULL, end_ns INTEGER NOT NULL);"
         "CREATE INDEX cycles_by_node_end ON cycles (node, end_s);"
         "CREATE TABLE cycle_residue (node TEXT NOT NULL, day TEXT NOT NULL, seq INTEGER NOT NULL, "
         "value REAL NOT NULL, time_s INTEGER NOT NULL, time_ns INTEGER NOT NULL, confirmed "
         "INTEGER NOT NULL, PRIMARY KEY (node, day, seq)) WITHOUT ROWID;";
}

// The tables (when the writer has not made them) and their one settings
// row; false with error on failure. Free of gtest, for the benchmarks too.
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
      !execSqlite(database, cycleTablesSqlUntilMerge(), error)) {
    return false;
  }
  char settings[160];
  std::snprintf(
      settings, sizeof settings,
      "DELETE FROM cycle_settings; INSERT INTO cycle_settings VALUES (%.17g, %.17g, %.17g)", gate,
      significant, bin);
  return execSqlite(database, settings, error);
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
