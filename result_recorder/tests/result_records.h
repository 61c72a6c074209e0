// Test support of the results history: records with awkward values, and
// reading a database back the way the charts and the query commands do.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/queue_records.h"
#include "common/result_nodes.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/sqlite_handle.h"

namespace resultstest {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A record whose every value differs from every other record's, with the
// awkward doubles a sensor chain produces mixed in.
inline CTirelOutputS makeRecord(std::int64_t sec, std::int64_t nsec) {
  CTirelOutputS record;
  std::memset(&record, 0, sizeof record);
  record.time.tv_sec = sec;
  record.time.tv_nsec = nsec;
  const double awkward[] = {kNaN,
                            -0.0,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::denorm_min(),
                            1e300,
                            558.0};
  int i = 0;
  auto next = [&]() {
    ++i;
    if (i % 7 == 0) return awkward[((i / 7 + sec) % 6 + 6) % 6];
    return static_cast<double>(sec % 1000) + i / 3.0;
  };
  for (auto& v : record.sigmaB1) v = next();
  for (auto& v : record.sigmaR1) v = next();
  for (auto& v : record.sigmaB2) v = next();
  for (auto& v : record.sigmaR2) v = next();
  for (auto& v : record.sigmaBPipe) v = next();
  for (auto& v : record.sigmaRPipe) v = next();
  for (auto& v : record.exceeded1) v = (++i) % 2;
  for (auto& v : record.exceeded2) v = (++i) % 2;
  for (auto& v : record.exceededPipe) v = (++i) % 2;
  return record;
}

// What the database keeps of a double: every bit, except that NaN becomes
// NULL (read back as a NaN) and a zero loses its sign (integral values are
// stored as integers).
inline bool storedAs(double sent, double read) {
  if (std::isnan(sent) || std::isnan(read)) return std::isnan(sent) && std::isnan(read);
  if (sent == 0.0) sent = 0.0;
  return std::memcmp(&sent, &read, sizeof sent) == 0;
}

inline void expectRowMatches(const CTirelOutputS& record, const SResultRow& row) {
  EXPECT_EQ(record.time.tv_sec, row.sec);
  EXPECT_EQ(record.time.tv_nsec, row.nsec);
  for (int n = 0; n < kResultNodeCount; ++n) {
    const SNodeValues want = nodeValues(record, kResultNodes[n]);
    EXPECT_TRUE(storedAs(want.sigmaB, row.nodes[n].sigmaB))
        << kResultNodes[n].sigmaBName << ": " << want.sigmaB << " vs " << row.nodes[n].sigmaB;
    EXPECT_TRUE(storedAs(want.sigmaR, row.nodes[n].sigmaR))
        << kResultNodes[n].sigmaRName << ": " << want.sigmaR << " vs " << row.nodes[n].sigmaR;
    EXPECT_EQ(want.exceeded, row.nodes[n].exceeded) << kResultNodes[n].sigmaRName;
  }
}

inline std::vector<SResultRow> readAll(const std::string& path) {
  CResultsReader reader;
  std::string error;
  std::vector<SResultRow> rows;
  EXPECT_TRUE(reader.open(path, error)) << error;
  EXPECT_TRUE(reader.forEachRow(
      std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
      [&](const SResultRow& row) { rows.push_back(row); }, error))
      << error;
  return rows;
}

inline void store(const std::string& path, const std::vector<CTirelOutputS>& records) {
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  for (const auto& record : records) ASSERT_TRUE(writer.append(record, error)) << error;
  ASSERT_TRUE(writer.finish(error)) << error;
}

// Runs a query on the file directly, the way a user's own tool would; with
// exactDoubles, a double is written with every digit instead of SQLite's text.
inline std::string queryText(const std::string& path, const std::string& sql,
                             bool exactDoubles = false) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  CSqliteDatabase database(raw);
  std::string error;
  CSqliteStatement statement = prepareSqlite(raw, sql, error);
  if (!statement) return "error: " + error;
  std::string text;
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(statement.get()); ++c) {
      text += c ? "|" : "";
      if (exactDoubles && sqlite3_column_type(statement.get(), c) == SQLITE_FLOAT) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.17g", sqlite3_column_double(statement.get(), c));
        text += digits;
        continue;
      }
      const unsigned char* value = sqlite3_column_text(statement.get(), c);
      text += value ? reinterpret_cast<const char*>(value) : "NULL";
    }
    text += "\n";
  }
  return text;
}

// The quarter counts as the triggers keep them, and as counting the rows
// gives them (the quarter hour written out here again, as the oracle).
inline std::string quarterCounts(const std::string& path) {
  return queryText(path, "SELECT quarter, records FROM quarter_counts ORDER BY quarter");
}
inline std::string quartersOfRows(const std::string& path) {
  return queryText(path,
                   "SELECT CASE WHEN time_s >= 0 THEN time_s / 900 ELSE (time_s + 1) / 900 - 1 END"
                   " AS q, count(*) FROM results GROUP BY q ORDER BY q");
}

// The rows of the days view: the whole-history GROUP BY by SQLite's local
// dates that the days were listed with before, the oracle of listDays().
inline std::vector<SStoredDay> daysView(const std::string& path) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr));
  CSqliteDatabase database(raw);
  std::string error;
  CSqliteStatement select =
      prepareSqlite(raw, "SELECT day, first_s, last_s, records FROM days", error);
  EXPECT_TRUE(select) << error;
  std::vector<SStoredDay> days;
  while (select && sqlite3_step(select.get()) == SQLITE_ROW) {
    days.push_back({reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0)),
                    sqlite3_column_int64(select.get(), 1), sqlite3_column_int64(select.get(), 2),
                    sqlite3_column_int64(select.get(), 3)});
  }
  return days;
}

// Whether days are the days expected, with their counts where counted.
inline void expectSameDays(const std::vector<SStoredDay>& expected,
                           const std::vector<SStoredDay>& days, bool counted) {
  ASSERT_EQ(expected.size(), days.size());
  for (std::size_t i = 0; i < days.size(); ++i) {
    SCOPED_TRACE(expected[i].day);
    EXPECT_EQ(expected[i].day, days[i].day);
    EXPECT_EQ(expected[i].firstSec, days[i].firstSec);
    EXPECT_EQ(expected[i].lastSec, days[i].lastSec);
    if (counted) {
      EXPECT_EQ(expected[i].records, days[i].records);
    }
  }
}

}  // namespace resultstest
