// Stored days replaced by records computed anew, the way each caller uses
// the writer's one replacement (the recorder's --replace: the replayed days,
// a commit every few records; the re-analysis: its planned days, a commit
// per day): the database then holds what storing the final records once, in
// time order, would have made, rows and event log alike.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/testing/process_runner.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/tests/result_records.h"

namespace {

using testsupport::TempDir;
using namespace resultstest;

constexpr std::int64_t kBase = 1709769600;  // 2024-03-07 00:00:00 UTC
constexpr std::int64_t kDay = 600;          // a short "day": 60 records 10 s apart
constexpr std::int64_t kStep = 10;
constexpr int kNodeA = 0;
constexpr int kNodeB = 4;

struct SDayRecords {
  int day = 0;
  // Node A and B over the limit at a second of the day (0..kDay); a missing
  // second (no record) where `recorded` says so.
  std::function<bool(std::int64_t)> overA;
  std::function<bool(std::int64_t)> overB;
  std::function<bool(std::int64_t)> recorded = [](std::int64_t) { return true; };
  double under = 500.0;  // the value under the limit, so old and new rows differ
};

CTirelOutputS recordAt(std::int64_t sec, bool overA, bool overB, double under) {
  CTirelOutputS record;
  std::memset(&record, 0, sizeof record);
  record.time.tv_sec = sec;
  const auto set = [&](int node, bool over) {
    record.sigmaR1[kResultNodes[node].slot] =
        over ? 560.0 + static_cast<double>(sec / 10 % 7) : under;
    record.exceeded1[kResultNodes[node].slot] = over ? 1 : 0;
  };
  set(kNodeA, overA);
  set(kNodeB, overB);
  return record;
}

std::vector<CTirelOutputS> recordsOf(const SDayRecords& day) {
  std::vector<CTirelOutputS> records;
  for (std::int64_t t = 0; t < kDay; t += kStep) {
    if (!day.recorded(t)) continue;
    records.push_back(recordAt(kBase + day.day * kDay + t, day.overA(t), day.overB(t), day.under));
  }
  return records;
}

std::pair<std::int64_t, std::int64_t> rangeOf(int day) {
  return {kBase + day * kDay, kBase + (day + 1) * kDay};
}

// The final records: A over from the end of day 0 into day 1; a gap in
// day 1; B over from the end of day 1 into day 2; A over from the end of
// day 2 into day 3.
const std::vector<SDayRecords>& finalDays() {
  static const std::vector<SDayRecords> days = {
      {0, [](std::int64_t t) { return t >= 500; }, [](std::int64_t) { return false; }},
      {1, [](std::int64_t t) { return t < 100; }, [](std::int64_t t) { return t >= 500; },
       [](std::int64_t t) { return t < 200 || t >= 300; }},
      {2, [](std::int64_t t) { return t >= 550; }, [](std::int64_t t) { return t < 50; }},
      {3, [](std::int64_t t) { return t < 100; }, [](std::int64_t) { return false; }},
  };
  return days;
}

// What was stored of day 1 before: other values, other stretches.
SDayRecords oldDay1() {
  return {1, [](std::int64_t) { return false; }, [](std::int64_t t) { return t >= 150 && t < 250; },
          [](std::int64_t) { return true; }, 501.0};
}

std::string rowsText(const std::string& path) {
  return queryText(path, "SELECT * FROM results ORDER BY time_s, time_ns");
}
std::string eventsText(const std::string& path) {
  return queryText(path,
                   "SELECT kind, node, start_s, start_ns, end_s, end_ns, ended_by, peak, peak_s,"
                   " peak_ns, records, last_s, last_ns, step_ns FROM events"
                   " ORDER BY start_s, start_ns, node, kind");
}

enum class ECaller { kRecorderReplace, kReanalysisOverwrite };

// Stores the days anew as the caller does.
void replaceDays(ECaller caller, const std::string& path, const std::vector<int>& days) {
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (int day : days) ranges.push_back(rangeOf(day));
  writer.replaceRanges(ranges);
  for (int day : days) {
    for (const CTirelOutputS& record : recordsOf(finalDays()[day])) {
      ASSERT_TRUE(writer.append(record, error)) << error;
      // The recorder commits in batches that do not follow the days.
      if (caller == ECaller::kRecorderReplace && writer.pendingRecords() == 7) {
        ASSERT_TRUE(writer.commit(error)) << error;
      }
    }
    if (caller == ECaller::kReanalysisOverwrite) {
      ASSERT_TRUE(writer.commit(error)) << error;
    }
  }
  ASSERT_TRUE(writer.finish(error)) << error;
}

TEST(SpanReplacement, BothCallersLeaveTheEventLogOfTheFinalRecordsStoredOnceInOrder) {
  struct SCase {
    const char* what;
    std::vector<SDayRecords> stored;  // in the order they were stored
    std::vector<int> replaced;
    int lastDay;  // the final records run to this day
  };
  const auto& final = finalDays();
  const std::vector<SCase> cases = {
      {"the last day, a stretch over midnight into it", {final[0], oldDay1()}, {1}, 1},
      {"a middle day with later days stored", {final[0], oldDay1(), final[2], final[3]}, {1}, 3},
      {"two middle days", {final[0], oldDay1(), final[2], final[3]}, {1, 2}, 3},
      {"a missing day filled in late", {final[0], final[2], final[3]}, {1}, 3},
      {"the first day, later days stored", {final[0], oldDay1(), final[2], final[3]}, {0, 1}, 3},
  };
  for (const SCase& c : cases) {
    for (const ECaller caller : {ECaller::kRecorderReplace, ECaller::kReanalysisOverwrite}) {
      SCOPED_TRACE(std::string(c.what) +
                   (caller == ECaller::kRecorderReplace ? " (recorder)" : " (re-analysis)"));
      TempDir dir;
      const std::string once = dir / "once.sqlite";
      const std::string replaced = dir / "replaced.sqlite";
      std::vector<CTirelOutputS> inOrder;
      for (int day = 0; day <= c.lastDay; ++day) {
        const auto records = recordsOf(final[day]);
        inOrder.insert(inOrder.end(), records.begin(), records.end());
      }
      store(once, inOrder);
      std::vector<CTirelOutputS> before;
      for (const SDayRecords& day : c.stored) {
        const auto records = recordsOf(day);
        before.insert(before.end(), records.begin(), records.end());
      }
      // Records the old day 1 set apart go with it.
      const bool day1Stored = c.stored.size() != 3;
      if (day1Stored) {
        CTirelOutputS rejected = recordAt(rangeOf(1).first + 5, false, false, 500.0);
        rejected.time.tv_nsec = 2000000000;
        before.push_back(rejected);
        before.push_back(recordAt(rangeOf(1).first + 20, true, true, 500.0));  // superseded
      }
      store(replaced, before);
      ASSERT_EQ(day1Stored ? "1|1\n" : "0|0\n",
                queryText(replaced,
                          "SELECT (SELECT count(*) FROM superseded),"
                          " (SELECT count(*) FROM rejected)"));

      replaceDays(caller, replaced, c.replaced);
      EXPECT_EQ(rowsText(once), rowsText(replaced));
      EXPECT_EQ(eventsText(once), eventsText(replaced));
      EXPECT_EQ("0|0\n", queryText(replaced,
                                   "SELECT (SELECT count(*) FROM superseded),"
                                   " (SELECT count(*) FROM rejected)"));
    }
  }
}

// --merge --overwrite: a shard's span replaces what the target stores there,
// and the target's days after it join on.
TEST(SpanReplacement, AShardMergedWithOverwriteReplacesItsSpanInTheTarget) {
  const auto& final = finalDays();
  TempDir dir;
  const std::string once = dir / "once.sqlite";
  const std::string target = dir / "target.sqlite";
  const std::string shard = dir / "shard.sqlite";
  const auto records = [](const std::vector<SDayRecords>& days) {
    std::vector<CTirelOutputS> all;
    for (const SDayRecords& day : days) {
      const auto some = recordsOf(day);
      all.insert(all.end(), some.begin(), some.end());
    }
    return all;
  };
  store(once, records(final));
  store(target, records({final[0], oldDay1(), final[2], final[3]}));
  store(shard, records({final[1]}));
  testsupport::ChildProcess merge({RESULT_RECORDER_BIN, "--merge", "--overwrite", target, shard});
  ASSERT_TRUE(merge.wait(std::chrono::seconds(60)));
  ASSERT_EQ(0, merge.exitCode()) << merge.errors();
  EXPECT_EQ(rowsText(once), rowsText(target));
  EXPECT_EQ(eventsText(once), eventsText(target));
  EXPECT_EQ("0\n", queryText(target, "SELECT count(*) FROM superseded"));
}

// A replaced day is emptied only by the batch that stores its first new
// record: a day the run never writes, and a batch rolled back, leave it as
// it was.
TEST(SpanReplacement, ADayNotWrittenKeepsItsRowsAndEvents) {
  const auto& final = finalDays();
  TempDir dir;
  const std::string path = dir / "r.sqlite";
  std::vector<CTirelOutputS> before;
  for (const SDayRecords& day : {final[0], oldDay1(), final[2]}) {
    const auto records = recordsOf(day);
    before.insert(before.end(), records.begin(), records.end());
  }
  store(path, before);
  const std::string rows = rowsText(path);
  const std::string events = eventsText(path);
  {
    CResultsWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, error)) << error;
    writer.replaceRanges({rangeOf(1), rangeOf(2)});
    for (const CTirelOutputS& record : recordsOf(final[1])) {
      ASSERT_TRUE(writer.append(record, error)) << error;
    }
    writer.rollback();
    ASSERT_TRUE(writer.finish(error)) << error;
  }
  EXPECT_EQ(rows, rowsText(path));
  EXPECT_EQ(events, eventsText(path));
}

}  // namespace
