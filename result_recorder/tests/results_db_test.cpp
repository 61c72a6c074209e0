#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_schema.h"
#include "result_recorder/results_writer.h"

namespace {

using testsupport::TempDir;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A record whose every value differs from every other record's, with the
// awkward doubles a sensor chain produces mixed in.
CTirelOutputS makeRecord(std::int64_t sec, std::int64_t nsec) {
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
    if (i % 7 == 0) return awkward[(i / 7 + sec) % 6];
    return static_cast<double>(sec % 1000) + i / 3.0;
  };
  for (auto& v : record.sigmaB1) v = next();
  for (auto& v : record.sigmaR1) v = next();
  for (auto& v : record.sigmaB2) v = next();
  for (auto& v : record.sigmaR2) v = next();
  for (auto& v : record.sigmaBPipe) v = next();
  for (auto& v : record.sigmaRPipe) v = next();
  for (auto& v : record.exceeded1) v = (++i) % 3 - 1;
  for (auto& v : record.exceeded2) v = (++i) % 2;
  for (auto& v : record.exceededPipe) v = (++i) % 2;
  return record;
}

// What the database keeps of a double: every bit, except that NaN becomes
// NULL (read back as a NaN) and a zero loses its sign (integral values are
// stored as integers).
bool storedAs(double sent, double read) {
  if (std::isnan(sent) || std::isnan(read)) return std::isnan(sent) && std::isnan(read);
  if (sent == 0.0) sent = 0.0;
  return std::memcmp(&sent, &read, sizeof sent) == 0;
}

void expectRowMatches(const CTirelOutputS& record, const SResultRow& row) {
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

std::vector<SResultRow> readAll(const std::string& path) {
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

void store(const std::string& path, const std::vector<CTirelOutputS>& records) {
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  for (const auto& record : records) ASSERT_TRUE(writer.append(record, error)) << error;
  ASSERT_TRUE(writer.commit(error)) << error;
}

// Runs a query on the file directly, the way a user's own tool would.
std::string queryText(const std::string& path, const std::string& sql) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  CSqliteDatabase database(raw);
  std::string error;
  CSqliteStatement statement = prepareSqlite(raw, sql, error);
  if (!statement) return "error: " + error;
  std::string text;
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(statement.get()); ++c) {
      const unsigned char* value = sqlite3_column_text(statement.get(), c);
      text += (c ? "|" : "") + std::string(value ? reinterpret_cast<const char*>(value) : "NULL");
    }
    text += "\n";
  }
  return text;
}

TEST(ResultsDatabase, StoresEveryValueBitForBitWithNaNAsNull) {
  TempDir dir;
  std::vector<CTirelOutputS> records;
  for (int s = 0; s < 30; ++s) records.push_back(makeRecord(1'700'000'000 + s, s * 1000));
  records.push_back(makeRecord(-5, 999'999'999));  // before the epoch: still a valid key
  store(dir / "r.sqlite", records);

  const std::vector<SResultRow> rows = readAll(dir / "r.sqlite");
  ASSERT_EQ(records.size(), rows.size());
  expectRowMatches(records.back(), rows.front());  // time order, not insertion order
  for (std::size_t i = 0; i + 1 < records.size(); ++i) expectRowMatches(records[i], rows[i + 1]);

  // NaN is SQL NULL under the node's own column name, not a number.
  CTirelOutputS record = makeRecord(10, 0);
  record.sigmaR2[4] = kNaN;  // node 10JEC22SR902
  record.sigmaB2[4] = 1.5;
  store(dir / "n.sqlite", {record});
  EXPECT_EQ("NULL|1.5|" + std::to_string(record.exceeded2[4]) + "\n",
            queryText(dir / "n.sqlite",
                      "SELECT \"10JEC22SR902\", \"10JEC22SB902\", \"10JEC22SR902_exceeded\" "
                      "FROM results"));
}

TEST(ResultsDatabase, StoredTimeStampIsReplacedNotDuplicated) {
  TempDir dir;
  const std::string path = dir / "r.sqlite";
  std::vector<CTirelOutputS> day;
  for (int s = 0; s < 10; ++s) day.push_back(makeRecord(1000 + s, 0));
  store(path, day);
  CTirelOutputS changed = makeRecord(2000, 0);
  changed.time = day[3].time;
  store(path, day);                                // the same day again, in a second run
  store(path, {changed});                          // and one time stamp with other values
  CTirelOutputS sameSecond = makeRecord(1003, 1);  // same second, other nanoseconds: a new row
  store(path, {sameSecond});

  const std::vector<SResultRow> rows = readAll(path);
  ASSERT_EQ(11u, rows.size());
  expectRowMatches(changed, rows[3]);
  expectRowMatches(sameSecond, rows[4]);
  expectRowMatches(day[9], rows[10]);
}

TEST(ResultsDatabase, BatchIsVisibleOnlyOnceCommittedAndClosingCommitsIt) {
  TempDir dir;
  const std::string path = dir / "r.sqlite";
  std::string error;
  {
    CResultsWriter writer;
    ASSERT_TRUE(writer.open(path, error)) << error;
    ASSERT_TRUE(writer.append(makeRecord(1, 0), error)) << error;
    ASSERT_TRUE(writer.commit(error)) << error;
    ASSERT_TRUE(writer.append(makeRecord(2, 0), error)) << error;
    ASSERT_TRUE(writer.append(makeRecord(3, 0), error)) << error;
    EXPECT_EQ(2, writer.pendingRecords());
    EXPECT_EQ(1u, readAll(path).size());  // a reader meanwhile sees the committed batch
  }
  EXPECT_EQ(3u, readAll(path).size());
  EXPECT_EQ("wal\n", queryText(path, "PRAGMA journal_mode"));
}

TEST(ResultsDatabase, DaysFollowTheLocalDayOfTheReader) {
  testsupport::ScopedTimeZone zone("UTC-05:30");  // local = UTC + 5:30
  TempDir dir;
  const std::string path = dir / "r.sqlite";
  // 2026-03-01 00:00 local is 2026-02-28 18:30 UTC = 1772303400.
  constexpr std::int64_t kMidnight = 1772303400;
  store(path,
        {makeRecord(kMidnight - 1, 0), makeRecord(kMidnight - 3600, 0), makeRecord(kMidnight, 0),
         makeRecord(kMidnight + 86399, 0), makeRecord(kMidnight + 86400, 5)});

  CResultsReader reader;
  std::string error;
  ASSERT_TRUE(reader.open(path, error)) << error;
  std::vector<SStoredDay> days;
  ASSERT_TRUE(reader.listDays(days, error)) << error;
  ASSERT_EQ(3u, days.size());
  EXPECT_EQ("2026-02-28", days[0].day);
  EXPECT_EQ(kMidnight - 3600, days[0].firstSec);
  EXPECT_EQ(kMidnight - 1, days[0].lastSec);
  EXPECT_EQ(2, days[0].records);
  EXPECT_EQ("2026-03-01", days[1].day);
  EXPECT_EQ(kMidnight + 86399, days[1].lastSec);
  EXPECT_EQ(2, days[1].records);
  EXPECT_EQ("2026-03-02", days[2].day);

  std::vector<std::int64_t> seconds;
  ASSERT_TRUE(reader.forEachRow(
      kMidnight, kMidnight + 86400, [&](const SResultRow& row) { seconds.push_back(row.sec); },
      error));
  EXPECT_EQ((std::vector<std::int64_t>{kMidnight, kMidnight + 86399}), seconds);
}

// Makes a file at path in one of the states that must be refused.
struct SRefusedFile {
  const char* name;
  std::function<void(const std::string& path)> make;
  std::string message;  // part of the error
};

void makeForeignDatabase(const std::string& path, const std::string& pragmas) {
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  CSqliteDatabase database(raw);
  std::string error;
  ASSERT_TRUE(execSqlite(raw, pragmas + "; CREATE TABLE t (x)", error)) << error;
}

TEST(ResultsDatabase, RefusesFilesThatAreNotOurDatabaseAndLeavesThemUntouched) {
  const std::vector<SRefusedFile> cases = {
      {"text file", [](const std::string& p) { testsupport::writeFile(p, std::string(5000, 'x')); },
       "file is not a database"},
      {"other program's database",
       [](const std::string& p) { makeForeignDatabase(p, "PRAGMA application_id = 7"); },
       "not a results database (application id 7, expected " +
           std::to_string(kResultsApplicationId) + ")"},
      {"no application id",
       [](const std::string& p) { makeForeignDatabase(p, "PRAGMA user_version = 1"); },
       "not a results database (application id 0"},
      {"newer schema",
       [](const std::string& p) {
         makeForeignDatabase(p, "PRAGMA application_id = " + std::to_string(kResultsApplicationId) +
                                    "; PRAGMA user_version = 2");
       },
       "results database of schema version 2, this program knows version 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "r.sqlite";
    c.make(path);
    const std::string before = testsupport::readFile(path);
    std::string error;
    CResultsWriter writer;
    EXPECT_FALSE(writer.open(path, error));
    EXPECT_NE(std::string::npos, error.find(path + ": ")) << error;
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    CResultsReader reader;
    error.clear();
    EXPECT_FALSE(reader.open(path, error));
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    EXPECT_EQ(before, testsupport::readFile(path));
    EXPECT_FALSE(testsupport::fileExists(path + "-wal"));
  }
}

TEST(ResultsDatabase, RefusesPathsItCannotOpen) {
  TempDir dir;
  std::string error;
  CResultsReader reader;
  EXPECT_FALSE(reader.open(dir / "missing.sqlite", error));
  EXPECT_NE(std::string::npos, error.find(dir / "missing.sqlite: cannot open")) << error;
  EXPECT_FALSE(testsupport::fileExists(dir / "missing.sqlite"));

  CResultsWriter writer;
  error.clear();
  EXPECT_FALSE(writer.open(dir / "no/such/folder.sqlite", error));
  EXPECT_NE(std::string::npos, error.find("cannot open")) << error;

  // A link planted where the database should be would redirect the writes.
  store(dir / "real.sqlite", {makeRecord(1, 0)});
  ASSERT_EQ(0, symlink((dir / "real.sqlite").c_str(), (dir / "link.sqlite").c_str()));
  error.clear();
  EXPECT_FALSE(writer.open(dir / "link.sqlite", error));
  EXPECT_NE(std::string::npos, error.find(dir / "link.sqlite")) << error;
}

}  // namespace
