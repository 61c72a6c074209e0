// The record of arrivals: the batches the writer committed and the record
// it stored last, in storing order, whatever the records' times; and the
// files of versions 2 and 3 brought to version 4 with it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_schema.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/tests/result_records.h"

namespace {

using namespace resultstest;
using testsupport::TempDir;

constexpr std::int64_t kBase = 1709855880;  // 2024-03-07 23:58:00 UTC

// What result_recorder --list prints for the file.
std::string listed(const std::string& path) {
  testsupport::ChildProcess list({RESULT_RECORDER_BIN, "--list", path});
  EXPECT_TRUE(list.wait(std::chrono::seconds(60)));
  EXPECT_EQ(0, list.exitCode()) << list.errors();
  return list.output();
}

SArrival latest(const std::string& path) {
  CResultsReader reader;
  std::string error;
  SArrival arrival;
  EXPECT_TRUE(reader.open(path, error)) << error;
  EXPECT_TRUE(reader.readLatestArrival(arrival, error)) << error;
  return arrival;
}

// "batches last_s.last_ns stored|gone newest_s.newest_ns", seconds from kBase.
std::string describe(const SArrival& a) {
  if (!a.any) return std::to_string(a.batches) + " none";
  return std::to_string(a.batches) + " " + std::to_string(a.sec - kBase) + "." +
         std::to_string(a.nsec) + (a.stillStored ? " stored " : " gone ") +
         (a.newestFound ? std::to_string(a.newestSec - kBase) + "." + std::to_string(a.newestNsec)
                        : "-");
}

TEST(Arrivals, FollowStoringOrderThroughEveryKindOfBatch) {
  TempDir dir;
  const std::string path = dir / "r.sqlite";
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  EXPECT_EQ("0 none", describe(latest(path)));
  auto batch = [&](const std::vector<std::pair<std::int64_t, std::int64_t>>& times) {
    for (const auto& [sec, nsec] : times) {
      ASSERT_TRUE(writer.append(makeRecord(kBase + sec, nsec), error)) << error;
    }
    ASSERT_TRUE(writer.commit(error)) << error;
  };
  struct SCase {
    const char* name;
    std::function<void()> write;
    std::string expected;
  };
  const std::vector<SCase> cases = {
      {"in order",
       [&] {
         batch({{0, 0}, {10, 0}, {20, 5}});
       },
       "1 20.5 stored 20.5"},
      {"a record older than the newest",
       [&] {
         batch({{30, 0}, {15, 0}});
       },
       "2 15.0 stored 30.0"},
      {"a record from the future",
       [&] {
         batch({{86400 * 365, 0}});
       },
       "3 31536000.0 stored 31536000.0"},
      {"live records after it",
       [&] {
         batch({{40, 0}});
       },
       "4 40.0 stored 31536000.0"},
      {"superseded only: counted, the last stored stays",
       [&] {
         batch({{10, 0}});
       },
       "5 40.0 stored 31536000.0"},
      {"rejected only",
       [&] {
         batch({{50, 1000000000}});
       },
       "6 40.0 stored 31536000.0"},
      {"rolled back: nothing",
       [&] {
         ASSERT_TRUE(writer.append(makeRecord(kBase + 60, 0), error)) << error;
         writer.rollback();
       },
       "6 40.0 stored 31536000.0"},
      {"a span replaced",
       [&] {
         writer.replaceRanges({{kBase + 86400 * 365, kBase + 86400 * 366}});
         batch({{86400 * 365, 7}});
       },
       "7 31536000.7 stored 31536000.7"},
      {"finished: the events end in a batch of their own",
       [&] { ASSERT_TRUE(writer.finish(error)) << error; }, "8 31536000.7 stored 31536000.7"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.write();
    EXPECT_EQ(c.expected, describe(latest(path)));
    EXPECT_EQ(quartersOfRows(path), quarterCounts(path));
  }
  // Deleted behind the writer's back: the reader says it is gone.
  {
    CSqliteDatabase raw = openSqlite(path, SQLITE_OPEN_READWRITE, error);
    ASSERT_TRUE(raw) << error;
    ASSERT_TRUE(execSqlite(
        raw.get(), "DELETE FROM results WHERE time_s > " + std::to_string(kBase + 35), error))
        << error;
  }
  EXPECT_EQ("8 31536000.7 gone 30.0", describe(latest(path)));
  EXPECT_EQ(quartersOfRows(path), quarterCounts(path));
}

// The fixtures were written by the writers of versions 2 and 3: days of
// wanderingRecord from 2024-03-07 in Asia/Kolkata (version 3: one more day,
// a record stored late, one superseded, one rejected).
TEST(Arrivals, Version2And3FilesAreUpgradedWithTheArrivalsAndQuarterCountsOfTheirRows) {
  testsupport::ScopedTimeZone zone("Asia/Kolkata");
  for (const char* name : {"results_v2.sqlite", "results_v3.sqlite"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string fixture = std::string(RESULTS_FIXTURES) + "/" + name;
    const std::string path = dir / "r.sqlite";
    std::filesystem::copy_file(fixture, path);
    // Read as it is, the newest record stands for the one stored last.
    const SArrival before = latest(fixture);
    EXPECT_FALSE(before.recorded);
    ASSERT_TRUE(before.any);
    EXPECT_EQ(before.newestSec, before.sec);
    const std::string rowsBefore = queryText(path, "SELECT * FROM results ORDER BY time_s");
    const std::string kept =
        "SELECT (SELECT count(*) FROM superseded), (SELECT count(*) FROM rejected),"
        " (SELECT group_concat(id || kind || start_s || ifnull(end_s, '-')) FROM events)";
    const std::string keptBefore = queryText(path, kept);
    // --list counts an older file's rows and sums a new one's quarter hours.
    const std::string listBefore = listed(path);
    CResultsWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, error)) << error;
    EXPECT_EQ(std::to_string(kResultsSchemaVersion) + "\n", queryText(path, "PRAGMA user_version"));
    EXPECT_EQ(rowsBefore, queryText(path, "SELECT * FROM results ORDER BY time_s"));
    EXPECT_EQ(quartersOfRows(path), quarterCounts(path));
    EXPECT_EQ(keptBefore, queryText(path, kept));
    EXPECT_EQ(listBefore, listed(path));
    EXPECT_NE(std::string::npos, listBefore.find("2024-03-08 288 00:00:00 23:55:00")) << listBefore;
    const SArrival upgraded = latest(path);
    EXPECT_TRUE(upgraded.recorded);
    EXPECT_EQ(0, upgraded.batches);
    EXPECT_EQ(before.sec, upgraded.sec);
    EXPECT_EQ(before.nsec, upgraded.nsec);
    EXPECT_TRUE(upgraded.stillStored);
    // The writer goes on from there: a record older than the newest.
    ASSERT_TRUE(writer.append(makeRecord(before.sec - 1, 3), error)) << error;
    ASSERT_TRUE(writer.finish(error)) << error;
    const SArrival after = latest(path);
    EXPECT_EQ(1, after.batches);
    EXPECT_EQ(before.sec - 1, after.sec);
    EXPECT_EQ(before.sec, after.newestSec);
    EXPECT_EQ(quartersOfRows(path), quarterCounts(path));
  }
}

}  // namespace
