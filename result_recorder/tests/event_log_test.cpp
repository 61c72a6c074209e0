// The event log as any writer of records makes it: record sequences against
// the events they must give, a restart after SIGKILL, the upgrade of a
// version-1 file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_schema.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/tests/result_records.h"

namespace {

using testsupport::TempDir;
using namespace resultstest;

constexpr std::int64_t kBase = 1709805600;  // 2024-03-07 10:00:00 UTC
constexpr int kNodeA = 0;                   // 10JEC11SR901
constexpr int kNodeB = 4;                   // 10JEC31SR901

// One record: its second after kBase and, per node A and B, 'o' over the
// limit, 'u' under it, 'n' a missing SigmaR (which the service sends with
// flag 0). An over value is 560 + the record's second / 10 % 7, so peaks move.
struct SStep {
  std::int64_t t;
  char a;
  char b;
};

CTirelOutputS recordOf(const SStep& step) {
  CTirelOutputS record;
  std::memset(&record, 0, sizeof record);
  record.time.tv_sec = kBase + step.t;
  auto set = [&](int node, char state) {
    double& sigmaR = record.sigmaR1[kResultNodes[node].slot];
    std::int32_t& flag = record.exceeded1[kResultNodes[node].slot];
    sigmaR = state == 'o' ? 560.0 + static_cast<double>(step.t / 10 % 7) : 500.0;
    if (state == 'n') sigmaR = kNaN;
    flag = state == 'o' ? 1 : 0;
  };
  set(kNodeA, step.a);
  set(kNodeB, step.b);
  return record;
}

// "A 10-40 back_under 3 peak@30", "gap 30-100", "B 20-active 2 peak@20":
// node, start and end after kBase, what ended it, records, peak time.
std::string describe(const SLimitEvent& event) {
  char text[160];
  const std::string end =
      event.active() ? std::string("active") : std::to_string(event.end.sec - kBase);
  if (event.kind == EEventKind::kGap) {
    std::snprintf(text, sizeof text, "gap %lld-%s", static_cast<long long>(event.start.sec - kBase),
                  end.c_str());
    return text;
  }
  const std::string endedBy =
      event.active() ? std::string() : " " + std::string(eventEndName(event.endedBy));
  std::snprintf(text, sizeof text, "%c %lld-%s%s %lld peak@%lld", event.node == kNodeA ? 'A' : 'B',
                static_cast<long long>(event.start.sec - kBase), end.c_str(), endedBy.c_str(),
                static_cast<long long>(event.records),
                static_cast<long long>(event.peakTime.sec - kBase));
  return text;
}

std::vector<std::string> storedEvents(const std::string& path) {
  CResultsReader reader;
  std::string error;
  std::vector<std::string> events;
  EXPECT_TRUE(reader.open(path, error)) << error;
  EXPECT_TRUE(reader.forEachEvent(
      0, INT64_MAX, -1, [&](const SLimitEvent& event) { events.push_back(describe(event)); },
      error))
      << error;
  return events;
}

std::vector<SStep> steady(std::int64_t from, std::int64_t count, char a, char b) {
  std::vector<SStep> steps;
  for (std::int64_t i = 0; i < count; ++i) steps.push_back({from + 10 * i, a, b});
  return steps;
}

std::vector<SStep> joined(std::initializer_list<std::vector<SStep>> parts) {
  std::vector<SStep> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(EventLog, RecordSequencesGiveTheirEvents) {
  struct SCase {
    const char* what;
    std::vector<SStep> steps;
    std::vector<std::string> events;  // after the writer finished
  };
  const std::vector<SCase> cases = {
      {"ended by a record under the limit",
       {{0, 'u', 'u'}, {10, 'o', 'u'}, {20, 'o', 'u'}, {30, 'o', 'u'}, {40, 'u', 'u'}},
       {"A 10-40 back_under 3 peak@30"}},
      {"cut by a gap: last record over plus one step",
       joined({steady(0, 4, 'u', 'u'), {{50, 'o', 'u'}, {60, 'o', 'u'}, {140, 'u', 'u'}}}),
       {"A 50-70 gap 2 peak@60", "gap 60-140"}},
      {"cut by the end of the data",
       {{0, 'u', 'u'}, {10, 'u', 'u'}, {20, 'o', 'u'}, {30, 'o', 'u'}},
       {"A 20-40 end_of_data 2 peak@30"}},
      {"one record, then under",
       {{0, 'u', 'u'}, {10, 'o', 'u'}, {20, 'u', 'u'}},
       {"A 10-20 back_under 1 peak@10"}},
      {"one record at the end",
       {{0, 'u', 'u'}, {10, 'u', 'u'}, {20, 'o', 'u'}},
       {"A 20-30 end_of_data 1 peak@20"}},
      {"two nodes overlapping",
       {{0, 'u', 'u'},
        {10, 'o', 'u'},
        {20, 'o', 'o'},
        {30, 'o', 'o'},
        {40, 'u', 'o'},
        {50, 'u', 'o'},
        {60, 'u', 'u'}},
       {"A 10-40 back_under 3 peak@30", "B 20-60 back_under 4 peak@50"}},
      {"a missing SigmaR ends a stretch",
       {{0, 'u', 'u'}, {10, 'o', 'u'}, {20, 'n', 'u'}, {30, 'o', 'u'}, {40, 'u', 'u'}},
       {"A 10-20 back_under 1 peak@10", "A 30-40 back_under 1 peak@30"}},
      {"a gap while under the limit, and over right after it",
       joined({steady(0, 4, 'u', 'u'), {{100, 'o', 'u'}, {110, 'u', 'u'}}}),
       {"gap 30-100", "A 100-110 back_under 1 peak@100"}},
      {"time going back ends the stretches and starts anew; a repeat is kept apart",
       {{0, 'u', 'u'},
        {10, 'o', 'u'},
        {20, 'o', 'u'},
        {15, 'o', 'u'},
        {20, 'u', 'u'},
        {25, 'u', 'u'}},
       {"A 10-30 end_of_data 2 peak@20", "A 15-25 back_under 1 peak@15"}},
      {"older days stored again get their own events",
       joined({steady(1000, 3, 'u', 'u'),
               steady(0, 2, 'u', 'u'),
               steady(20, 2, 'o', 'u'),
               {{40, 'u', 'u'}}}),
       {"A 20-40 back_under 2 peak@30"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "e.sqlite";
    std::vector<CTirelOutputS> records;
    for (const SStep& step : c.steps) records.push_back(recordOf(step));
    store(path, records);
    EXPECT_EQ(c.events, storedEvents(path));
  }
}

TEST(EventLog, StretchOf195RecordsLasts32Minutes30Seconds) {
  for (const char* ending : {"under", "gap", "end"}) {
    SCOPED_TRACE(ending);
    std::vector<SStep> steps = joined({steady(0, 5, 'u', 'u'), steady(50, 195, 'o', 'u')});
    if (std::string(ending) == "under") steps.push_back({2000, 'u', 'u'});
    if (std::string(ending) == "gap") steps.push_back({5000, 'u', 'u'});
    TempDir dir;
    std::vector<CTirelOutputS> records;
    for (const SStep& step : steps) records.push_back(recordOf(step));
    store(dir / "e.sqlite", records);
    CResultsReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(dir / "e.sqlite", error)) << error;
    std::vector<SLimitEvent> over;
    ASSERT_TRUE(reader.forEachEvent(
        0, INT64_MAX, kNodeA, [&](const SLimitEvent& e) { over.push_back(e); }, error));
    ASSERT_EQ(1u, over.size());
    EXPECT_EQ(1950.0, over[0].durationSeconds());
    EXPECT_EQ(195, over[0].records);
  }
}

// A reader sees the stretch while it runs; a writer killed in the middle
// leaves it active, and the next writer ends it where the stored records
// end before it stores anything else.
TEST(EventLog, ActiveStretchIsVisibleAndEndsAfterSigkill) {
  TempDir dir;
  const std::string path = dir / "k.sqlite";
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    CResultsWriter writer;
    std::string error;
    if (!writer.open(path, error)) _exit(2);
    for (const SStep& step : joined({steady(0, 3, 'u', 'u'), steady(30, 4, 'o', 'o')})) {
      if (!writer.append(recordOf(step), error)) _exit(3);
    }
    if (!writer.commit(error)) _exit(4);
    // One more record over the limit, still in the open batch when killed.
    if (!writer.append(recordOf({70, 'o', 'u'}), error)) _exit(5);
    (void)!write(ready[1], "x", 1);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  close(ready[0]);
  EXPECT_EQ((std::vector<std::string>{"A 30-active 4 peak@60", "B 30-active 4 peak@60"}),
            storedEvents(path));
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));

  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  EXPECT_EQ("ok\n", queryText(path, "PRAGMA integrity_check"));
  EXPECT_EQ(
      (std::vector<std::string>{"A 30-70 end_of_data 4 peak@60", "B 30-70 end_of_data 4 peak@60"}),
      storedEvents(path));
  // The records go on after a pause of the recorder: a gap, then new events.
  ASSERT_TRUE(writer.append(recordOf({200, 'o', 'u'}), error)) << error;
  ASSERT_TRUE(writer.finish(error)) << error;
  EXPECT_EQ(
      (std::vector<std::string>{"A 30-70 end_of_data 4 peak@60", "B 30-70 end_of_data 4 peak@60",
                                "gap 60-200", "A 200-210 end_of_data 1 peak@200"}),
      storedEvents(path));
}

// The fixture was written by the version-1 writer: 14 records from
// 2024-03-07 23:58:00 UTC, 10 s apart with a 60 s gap after the eighth;
// 10JEC11SR901 over at the 3rd-5th, 10JEC12SR901 at the 7th-8th (cut by
// the gap), 10JEC31SR901 from the 11th to the end.
TEST(EventLog, Version1FileIsReadAsItIsAndUpgradedInPlace) {
  const std::string fixture = std::string(RESULTS_FIXTURES) + "/results_v1.sqlite";
  constexpr std::int64_t kStart = 1709855880;
  auto describeAll = [&](const std::string& path) {
    CResultsReader reader;
    std::string error;
    std::vector<std::string> events;
    EXPECT_TRUE(reader.open(path, error)) << error;
    EXPECT_TRUE(reader.forEachEvent(
        0, INT64_MAX, -1,
        [&](const SLimitEvent& e) {
          events.push_back(std::string(eventKindName(e.kind)) + " " +
                           (e.node >= 0 ? std::string(kResultNodes[e.node].sigmaRName) : "-") +
                           " " + std::to_string(e.start.sec - kStart) + "-" +
                           std::to_string(e.end.sec - kStart) + " " +
                           std::string(eventEndName(e.endedBy)) + " " + std::to_string(e.records));
        },
        error))
        << error;
    return events;
  };
  const std::vector<std::string> expected = {
      "over_limit 10JEC11SR901 20-50 back_under 3",
      "over_limit 10JEC12SR901 60-80 gap 2",
      "gap - 70-130 gap 0",
      "over_limit 10JEC31SR901 150-190 end_of_data 4",
  };
  // A reader reads an archive of version 1 without changing it.
  EXPECT_EQ(expected, describeAll(fixture));

  TempDir dir;
  const std::string path = dir / "v1.sqlite";
  std::filesystem::copy_file(fixture, path);
  const std::string rowsBefore = queryText(path, "SELECT * FROM results ORDER BY time_s");
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  EXPECT_EQ(std::to_string(kResultsSchemaVersion) + "\n", queryText(path, "PRAGMA user_version"));
  EXPECT_EQ(rowsBefore, queryText(path, "SELECT * FROM results ORDER BY time_s"));
  EXPECT_EQ(expected, describeAll(path));
  EXPECT_EQ("0|0\n", queryText(path,
                               "SELECT (SELECT count(*) FROM superseded),"
                               " (SELECT count(*) FROM rejected)"));
}

// A replayed day (--replace) takes its events and the records kept apart of
// it along, and the event log then reads as if only the new records had
// ever been stored: a stretch over midnight from the day before goes on
// into the new records as one, a stretch left active by a killed writer is
// gone with its day.
TEST(EventLog, ReplacedDayLeavesTheEventsOfTheNewRecordsOnly) {
  constexpr std::int64_t kMidnight = -36000;  // 2024-03-07 00:00:00 UTC, after kBase
  const std::vector<SStep> dayBefore = {
      {kMidnight - 30, 'u', 'u'}, {kMidnight - 20, 'u', 'o'}, {kMidnight - 10, 'u', 'o'}};
  const std::vector<SStep> oldDay = {{kMidnight, 'o', 'o'},
                                     {kMidnight + 10, 'o', 'u'},
                                     {kMidnight + 20, 'u', 'u'},
                                     {kMidnight + 10, 'u', 'u'},
                                     {kMidnight + 30, 'o', 'u'}};
  const std::vector<SStep> newDay = {
      {kMidnight, 'u', 'o'}, {kMidnight + 10, 'u', 'o'}, {kMidnight + 20, 'u', 'u'}};
  auto recordsOf = [](const std::vector<SStep>& steps) {
    std::vector<CTirelOutputS> records;
    for (const SStep& step : steps) records.push_back(recordOf(step));
    return records;
  };
  TempDir dir;
  const std::string replaced = dir / "replaced.sqlite", fresh = dir / "fresh.sqlite";
  store(replaced, recordsOf(joined({dayBefore, oldDay})));  // its last stretch left active
  store(fresh, recordsOf(joined({dayBefore, newDay})));

  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(replaced, error)) << error;
  writer.replaceRanges({{kBase + kMidnight, kBase + kMidnight + 86400}});
  for (const CTirelOutputS& record : recordsOf(newDay)) {
    ASSERT_TRUE(writer.append(record, error)) << error;
  }
  ASSERT_TRUE(writer.finish(error)) << error;

  const std::vector<std::string> events = storedEvents(fresh);
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(0u, events[0].rfind("B -36020--35980 back_under 4 ", 0)) << events[0];
  EXPECT_EQ(events, storedEvents(replaced));
  EXPECT_EQ("0\n", queryText(replaced, "SELECT count(*) FROM superseded"));
}

}  // namespace
