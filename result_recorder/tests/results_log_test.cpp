// The database's log ("-wal") beside readers: a reader that holds a snapshot
// lets it grow; once it lets go, the log is cut back to the limit at its next
// start over, and the recorder's truncation in a quiet minute empties it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "result_recorder/commit_schedule.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/sqlite_handle.h"
#include "result_recorder/tests/result_records.h"

namespace {

using testsupport::TempDir;
using namespace resultstest;

std::int64_t fileSize(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : 0;
}

// Appends records [first, first + count) one a second in the recorder's
// batches; the largest log seen after a commit.
std::int64_t writeSeconds(CResultsWriter& writer, const std::string& log, std::int64_t first,
                          std::int64_t count) {
  std::int64_t largest = 0;
  std::string error;
  for (std::int64_t sec = first; sec < first + count; ++sec) {
    EXPECT_TRUE(writer.append(makeRecord(sec, 0), error)) << error;
    if (writer.pendingRecords() >= CCommitSchedule::kBatchRecords || sec + 1 == first + count) {
      EXPECT_TRUE(writer.commit(error)) << error;
      largest = std::max(largest, fileSize(log));
    }
  }
  return largest;
}

TEST(ResultsLog, ADayBesideAReaderIsCutBackOnceTheReaderLetsGo) {
  TempDir dir;
  const std::string path = dir / "r.sqlite";
  const std::string log = path + "-wal";
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  constexpr std::int64_t kStart = 1'767'225'600;
  constexpr std::int64_t kDay = 86'400;

  // A reader in the middle of a read the whole day: the log cannot start over.
  sqlite3* raw = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr));
  CSqliteDatabase held(raw);
  ASSERT_TRUE(execSqlite(raw, "BEGIN; SELECT count(*) FROM results", error)) << error;
  CSqliteStatement reading = prepareSqlite(raw, "SELECT time_s FROM results", error);
  ASSERT_TRUE(reading) << error;
  sqlite3_step(reading.get());
  const std::int64_t grown = writeSeconds(writer, log, kStart, kDay);
  EXPECT_GT(grown, kLogSizeLimitBytes);     // the day did not fit the limit
  EXPECT_FALSE(writer.truncateLog(error));  // nor can it be emptied while the read goes on

  // The reader lets go; readers of ours come and go beside the writer.
  reading.reset();
  held.reset();
  CResultsReader reader;
  ASSERT_TRUE(reader.open(path, error)) << error;
  std::vector<SStoredDay> days;
  // Two batches: the first copies the log into the database, the second
  // starts it over, cut back to the limit.
  for (std::int64_t batch = 0; batch < 2; ++batch) {
    ASSERT_TRUE(reader.listDays(days, error)) << error;
    writeSeconds(writer, log, kStart + kDay + batch * CCommitSchedule::kBatchRecords,
                 CCommitSchedule::kBatchRecords);
  }
  EXPECT_LE(fileSize(log), kLogSizeLimitBytes);
  // From then on it stays there, a reader reading between the batches.
  std::int64_t largest = 0;
  for (std::int64_t batch = 2; batch < 12; ++batch) {
    ASSERT_TRUE(reader.listDays(days, error)) << error;
    largest = std::max(
        largest, writeSeconds(writer, log, kStart + kDay + batch * CCommitSchedule::kBatchRecords,
                              CCommitSchedule::kBatchRecords));
  }
  EXPECT_LE(largest, kLogSizeLimitBytes);

  // The quiet minute's truncation empties it, beside a reader that stays
  // open between its reads (its statements hold no snapshot).
  ASSERT_TRUE(writer.truncateLog(error)) << error;
  EXPECT_EQ(fileSize(log), 0);
  ASSERT_TRUE(reader.listDays(days, error)) << error;
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].records + days[1].records, kDay + 12 * CCommitSchedule::kBatchRecords);
}

TEST(CommitSchedule, TheLogIsTruncatedAfterAQuietMinuteOnly) {
  using Clock = CCommitSchedule::Clock;
  const Clock::time_point t0{};
  const auto minute = CCommitSchedule::kIdleCheckpoint;
  CCommitSchedule schedule;
  EXPECT_EQ(schedule.idleDeadline(), nullptr);  // nothing written: wait for records only
  EXPECT_FALSE(schedule.checkpointDue(0, t0 + minute));

  schedule.recordAdded(1, t0);
  schedule.recordAdded(2, t0 + std::chrono::seconds(30));
  schedule.committed();
  ASSERT_NE(schedule.idleDeadline(), nullptr);
  EXPECT_EQ(*schedule.idleDeadline(), t0 + std::chrono::seconds(30) + minute);
  EXPECT_FALSE(schedule.checkpointDue(0, t0 + minute));      // the last record came 30 s ago
  EXPECT_FALSE(schedule.checkpointDue(1, t0 + 3 * minute));  // a batch is open
  EXPECT_TRUE(schedule.checkpointDue(0, t0 + std::chrono::seconds(30) + minute));

  // One that did not get through is tried again a minute later, not at once.
  const Clock::time_point failed = t0 + 2 * minute;
  schedule.checkpointed(false, failed);
  EXPECT_FALSE(schedule.checkpointDue(0, failed + std::chrono::seconds(1)));
  EXPECT_TRUE(schedule.checkpointDue(0, failed + minute));

  // Once it did, the recorder waits for records only.
  schedule.checkpointed(true, failed + minute);
  EXPECT_EQ(schedule.idleDeadline(), nullptr);
  EXPECT_FALSE(schedule.checkpointDue(0, failed + 10 * minute));
}

}  // namespace
