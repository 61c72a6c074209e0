// The stored days' figures come from the quarter counts (results_schema.h)
// and must be exactly what counting the rows gives, in every zone and
// after every way the writer changes the rows: records out of order, kept
// apart or refused, a batch rolled back, spans replaced, shards merged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/tests/result_records.h"

namespace {

using namespace resultstest;
using testsupport::ScopedTimeZone;
using testsupport::TempDir;

// 2024-03-09 to 2024-04-02 (DST begins in America/St_Johns and
// Europe/Berlin), and 1971-12-28 to 1972-01-10, when Africa/Monrovia went
// from UTC-0:44:30 to UTC: day edges off every quarter hour.
constexpr std::int64_t kSpring = 1709942400;  // 2024-03-09 00:00 UTC
constexpr std::int64_t kSpringEnd = kSpring + 24 * 86400;
constexpr std::int64_t kMonrovia = 63417600;  // 1971-12-28 00:00 UTC
constexpr std::int64_t kMonroviaEnd = kMonrovia + 13 * 86400;
constexpr std::int64_t kBerlinSummerMidnight = 1711922400;  // 2024-04-01 00:00 CEST

const char* const kZones[] = {"UTC", "Asia/Kolkata", "Europe/Berlin", "America/St_Johns",
                              "Africa/Monrovia"};

std::vector<CTirelOutputS> every(std::int64_t from, std::int64_t to, std::int64_t step) {
  std::vector<CTirelOutputS> records;
  for (std::int64_t sec = from; sec < to; sec += step) {
    records.push_back(makeRecord(sec, (sec * 7919) % 1000000000));
  }
  return records;
}

void append(CResultsWriter& writer, const std::vector<CTirelOutputS>& records, int batch) {
  std::string error;
  int inBatch = 0;
  for (const CTirelOutputS& record : records) {
    ASSERT_TRUE(writer.append(record, error)) << error;
    if (++inBatch == batch) {
      ASSERT_TRUE(writer.commit(error)) << error;
      inBatch = 0;
    }
  }
  ASSERT_TRUE(writer.commit(error)) << error;
}

// Every zone's stored days as the days view gives them, and ranges of every
// kind counted both ways.
void expectExact(const std::string& path) {
  EXPECT_EQ(quartersOfRows(path), quarterCounts(path));
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    ScopedTimeZone pinned(zone);
    CResultsReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(path, error)) << error;
    std::vector<SStoredDay> days;
    ASSERT_TRUE(reader.listDays(days, error)) << error;
    expectSameDays(daysView(path), days, true);
  }
  CResultsReader reader;
  std::string error;
  ASSERT_TRUE(reader.open(path, error)) << error;
  std::mt19937_64 random(7);
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {
      {INT64_MIN, INT64_MAX},      {INT64_MIN, kSpring},     {kSpring, INT64_MAX},
      {kSpring, kSpring},          {kSpring + 900, kSpring}, {kSpring, kSpring + 900},
      {kSpring + 1, kSpring + 899}};
  for (int i = 0; i < 300; ++i) {
    const std::int64_t base = i % 2 == 0 ? kSpring : kMonrovia;
    const std::int64_t from = base + static_cast<std::int64_t>(random() % (14 * 86400));
    ranges.emplace_back(from,
                        from + static_cast<std::int64_t>(random() % (i % 3 == 0 ? 2000 : 300000)));
  }
  for (const auto& [from, to] : ranges) {
    std::int64_t count = -1;
    ASSERT_TRUE(reader.countRows(from, to, count, error)) << error;
    EXPECT_EQ(queryText(path, "SELECT count(*) FROM results WHERE time_s >= " +
                                  std::to_string(from) + " AND time_s < " + std::to_string(to)),
              std::to_string(count) + "\n")
        << from << ".." << to;
  }
}

TEST(QuarterCounts, DaysAndRangesEqualCountingTheRowsAfterEveryWayOfWriting) {
  TempDir dir;
  const std::string path = dir / "r.sqlite";
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;

  // In order, then out of order: stretches of days stored 3, 1, 0, 2, a
  // dense hour over Berlin's midnight in ten-minute batches backwards.
  append(writer, every(kMonrovia, kMonroviaEnd, 311), 100);
  const std::int64_t quarterOfSpring = (kSpringEnd - kSpring) / 4;
  for (const std::int64_t part : {3, 1, 0, 2}) {
    const std::int64_t from = kSpring + part * quarterOfSpring;
    append(writer, every(from, from + quarterOfSpring, 397), 250);
  }
  for (std::int64_t from = kBerlinSummerMidnight + 1200; from >= kBerlinSummerMidnight - 1800;
       from -= 600) {
    append(writer, every(from, from + 600, 1), 600);
  }
  SCOPED_TRACE("stored");
  expectExact(path);

  // Kept apart (a stored time again) and refused (no result): no rows.
  std::vector<CTirelOutputS> apart = every(kSpring, kSpring + 86400, 397);
  CTirelOutputS refused = makeRecord(kSpring + 5, 0);
  refused.time.tv_nsec = 1000000000;
  apart.push_back(refused);
  append(writer, apart, 1000);
  // A rolled back batch leaves nothing.
  for (const CTirelOutputS& record : every(kSpring + 13, kSpring + 86400, 60)) {
    ASSERT_TRUE(writer.append(record, error)) << error;
  }
  writer.rollback();
  // Spans replaced by records of another step, edges off the quarters.
  writer.replaceRanges({{kSpring + 10 * 86400 + 427, kSpring + 11 * 86400 + 7333},
                        {kMonrovia + 3 * 86400 - 1, kMonrovia + 5 * 86400 + 13}});
  append(writer, every(kMonrovia + 3 * 86400 - 1, kMonrovia + 5 * 86400 + 13, 71), 500);
  append(writer, every(kSpring + 10 * 86400 + 427, kSpring + 11 * 86400, 53), 500);
  ASSERT_TRUE(writer.finish(error)) << error;
  SCOPED_TRACE("kept apart, rolled back, replaced");
  expectExact(path);

  // A shard merged over its span.
  const std::string shard = dir / "shard.sqlite";
  store(shard, every(kSpring + 2 * 86400 + 5, kSpring + 3 * 86400 + 5, 29));
  testsupport::ChildProcess merge({RESULT_RECORDER_BIN, "--merge", "--overwrite", path, shard});
  ASSERT_TRUE(merge.wait(std::chrono::seconds(60)));
  ASSERT_EQ(0, merge.exitCode()) << merge.errors();
  SCOPED_TRACE("merged");
  expectExact(path);
}

}  // namespace
