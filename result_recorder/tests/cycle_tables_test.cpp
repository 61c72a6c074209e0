// The stress cycles the writer keeps against an independent count: the
// stored SigmaR series read back with the reader and counted from its first
// row must give the tables exactly, however the records came (days out of
// order, spans replaced, a batch rolled back, a writer stopped mid-day, a
// version-2 file upgraded).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/results_schema.h"
#include "result_recorder/tests/cycle_tables.h"

namespace {

using testsupport::TempDir;
using namespace cyclestest;

std::string inOrder(const TempDir& dir, const std::vector<int>& days) {
  const std::string path = dir / "in_order.sqlite";
  CResultsWriter writer;
  std::string error;
  EXPECT_TRUE(writer.open(path, error)) << error;
  storeDays(writer, days);
  EXPECT_TRUE(writer.finish(error)) << error;
  return path;
}

class CycleTables : public ::testing::Test {
 protected:
  testsupport::ScopedTimeZone zone_{"Asia/Kolkata"};
  TempDir dir_;
};

TEST_F(CycleTables, StoredInOrderEqualCountingTheStoredSeries) {
  const std::string path = inOrder(dir_, {0, 1, 2, 3});
  const std::string tables = cycleTables(path);
  EXPECT_EQ(countedFromStoredRows(path), tables);
  // The series makes significant cycles and residues on every day.
  EXPECT_NE(std::string::npos, tables.find("|2024-03-10|")) << tables;
  EXPECT_GT(std::stoi(queryText(path, "SELECT count(*) FROM cycles")), 10);
  EXPECT_EQ("gate=" + format("%g", kDefaultCycleSettings.gate) +
                " significant=" + format("%g", kDefaultCycleSettings.significant) +
                " bin=" + format("%g", kDefaultCycleSettings.bin) + "\n",
            queryText(path,
                      "SELECT printf('gate=%g significant=%g bin=%g', gate, significant, bin)"
                      " FROM cycle_settings"));
}

TEST_F(CycleTables, DaysStoredOutOfOrderEqualDaysStoredInOrder) {
  const std::string expected = cycleTables(inOrder(dir_, {0, 1, 2, 3}));
  for (const std::vector<int>& order :
       {std::vector<int>{2, 0, 3, 1}, std::vector<int>{3, 2, 1, 0}, std::vector<int>{1, 3, 0, 2}}) {
    const std::string path = dir_ / "mixed.sqlite";
    std::filesystem::remove(path);
    CResultsWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, error)) << error;
    storeDays(writer, order);
    ASSERT_TRUE(writer.finish(error)) << error;
    EXPECT_EQ(expected, cycleTables(path)) << order[0] << order[1] << order[2] << order[3];
  }
  // Days mixed within one batch, records of a day out of order too.
  const std::string path = dir_ / "one_batch.sqlite";
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  std::vector<CTirelOutputS> records;
  for (int day : {3, 1, 0, 2}) {
    const std::vector<CTirelOutputS> some = dayRecords(day);
    records.insert(records.end(), some.rbegin(), some.rend());
  }
  for (const CTirelOutputS& record : records) ASSERT_TRUE(writer.append(record, error)) << error;
  ASSERT_TRUE(writer.finish(error)) << error;
  EXPECT_EQ(expected, cycleTables(path));
}

TEST_F(CycleTables, ReplacedSpanEqualsStoringTheFinalRowsOnce) {
  // The final rows: day 1 of version 1, the others of version 0.
  const std::string once = dir_ / "once.sqlite";
  {
    CResultsWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(once, error)) << error;
    storeDays(writer, {0});
    storeDays(writer, {1}, 1);
    storeDays(writer, {2, 3});
    ASSERT_TRUE(writer.finish(error)) << error;
  }
  const std::string expected = cycleTables(once);
  const std::int64_t dayOneFrom = kDayOne + kRecordsPerDay * kStep;
  const std::int64_t dayOneTo = dayOneFrom + kRecordsPerDay * kStep;
  // replaceRanges, as the recorder replays a day (--replace) and the
  // re-analysis stores days anew.
  {
    const std::string path = dir_ / "replaced.sqlite";
    {
      CResultsWriter writer;
      std::string error;
      ASSERT_TRUE(writer.open(path, error)) << error;
      storeDays(writer, {0, 1, 2, 3});
    }
    CResultsWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, error)) << error;
    writer.replaceRanges({{dayOneFrom, dayOneTo}});
    storeDays(writer, {1}, 1);
    ASSERT_TRUE(writer.finish(error)) << error;
    EXPECT_EQ(expected, cycleTables(path));
  }
}

TEST_F(CycleTables, RolledBackBatchAndReopenedWriterGoOnExactly) {
  const std::string expected = cycleTables(inOrder(dir_, {0, 1, 2}));
  const std::string path = dir_ / "pieces.sqlite";
  const std::vector<CTirelOutputS> dayOne = dayRecords(1);
  std::string error;
  {
    CResultsWriter writer;
    ASSERT_TRUE(writer.open(path, error)) << error;
    storeDays(writer, {0});
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(writer.append(dayOne[i], error)) << error;
    ASSERT_TRUE(writer.commit(error)) << error;
    // A batch dropped: its records and what they counted are gone.
    for (int i = 100; i < 200; ++i) ASSERT_TRUE(writer.append(dayOne[i], error)) << error;
    writer.rollback();
    for (int i = 100; i < 150; ++i) ASSERT_TRUE(writer.append(dayOne[i], error)) << error;
    ASSERT_TRUE(writer.suspend(error)) << error;
  }
  // Mid-day, a new writer takes the counting up from the stored state.
  CResultsWriter writer;
  ASSERT_TRUE(writer.open(path, error)) << error;
  for (int i = 150; i < kRecordsPerDay; ++i) ASSERT_TRUE(writer.append(dayOne[i], error)) << error;
  storeDays(writer, {2});
  ASSERT_TRUE(writer.finish(error)) << error;
  EXPECT_EQ(expected, cycleTables(path));
}

// The fixture was written by the version-2 writer (tables of version 2,
// user_version 2): days 0 to 2 of wanderingRecord in Asia/Kolkata.
TEST_F(CycleTables, Version2FileIsUpgradedWithTheCyclesOfItsRecords) {
  const std::string path = dir_ / "v2.sqlite";
  std::filesystem::copy_file(std::string(RESULTS_FIXTURES) + "/results_v2.sqlite", path);
  ASSERT_EQ("2\n", queryText(path, "PRAGMA user_version"));
  const std::string rowsBefore = queryText(path, "SELECT * FROM results ORDER BY time_s");
  {
    CResultsWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, error)) << error;
    EXPECT_EQ(std::to_string(kResultsSchemaVersion) + "\n", queryText(path, "PRAGMA user_version"));
    EXPECT_EQ(rowsBefore, queryText(path, "SELECT * FROM results ORDER BY time_s"));
    EXPECT_EQ(countedFromStoredRows(path), cycleTables(path));
    storeDays(writer, {3});
    ASSERT_TRUE(writer.finish(error)) << error;
  }
  EXPECT_EQ(cycleTables(inOrder(dir_, {0, 1, 2, 3})), cycleTables(path));
}

}  // namespace
