// The re-analysis against the live pipeline: the same recordings replayed by
// input_provider through stress_service into result_recorder, and computed by
// stress_reanalyze, give the same protocol files byte for byte and the same
// stored records value for value. The one difference: the live service never
// sends the result of a run's first sample, so its database lacks that row.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mqueue.h>
#include <signal.h>

#include <functional>
#include <memory>

#include "common/message_queue.h"
#include "common/queue_records.h"
#include "common/testing/fresh_queues_test.h"
#include "common/testing/queue_probe.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/tests/cycle_tables.h"
#include "stress_reanalyze/tests/reanalyze_test_support.h"

namespace {

using namespace reanalyzetest;
using testsupport::TempDir;

struct SCase {
  const char* name;
  std::vector<std::string> recordingFlags;
  const char* zone;
  std::function<void(const std::string&)> edit;  // may be empty
  const char* logged = "";                       // a line the re-analysis must print
};

void PrintTo(const SCase& c, std::ostream* out) { *out << c.name << " in " << c.zone; }

void stop(ChildProcess& program) {
  program.signal(SIGTERM);
  ASSERT_TRUE(program.wait(std::chrono::seconds(60)));
}

// The live pipeline into live/: protocols and results.sqlite. Waits until the
// recorder has stored `expected` rows.
void runLive(const std::string& recording, const std::string& live, const std::string& zone,
             std::size_t expected) {
  ChildProcess::Options options;
  options.environment = {"TZ=" + zone};
  const std::string database = live + "/results.sqlite";
  ChildProcess recorder({RESULT_RECORDER_BIN, database}, options);
  ASSERT_TRUE(recorder.waitForOutput("Result recorder: recording into ")) << recorder.errors();
  ChildProcess service({STRESS_SERVICE_BIN, live}, options);
  ASSERT_TRUE(service.waitForOutput("Output_provider: mq_open success")) << service.output();
  {
    const CQueueDescriptor input(mq_open(kInputQueueS, O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(input.valid());
    ChildProcess provider({INPUT_PROVIDER_BIN, recording}, options);
    ASSERT_TRUE(provider.wait(std::chrono::seconds(300)));
    ASSERT_EQ(0, provider.exitCode()) << provider.output();
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::pendingOn(input) == 0; },
                                       std::chrono::seconds(60)));
  }
  const std::string count = std::to_string(expected) + "\n";
  EXPECT_TRUE(testsupport::waitUntil(
      [&] {
        CResultsReader reader;
        std::vector<SStoredDay> days;
        std::string error;
        std::int64_t rows = 0;
        if (!reader.open(database, error) || !reader.listDays(days, error)) return false;
        for (const SStoredDay& day : days) rows += day.records;
        return rows == static_cast<std::int64_t>(expected);
      },
      std::chrono::seconds(60)));
  stop(service);  // writes the protocol of the day in hand
  stop(recorder);
  EXPECT_EQ(0, recorder.exitCode()) << recorder.errors();
}

class ReanalysisAgainstLivePipeline : public testsupport::FreshQueuesTest,
                                      public ::testing::WithParamInterface<SCase> {};

TEST_P(ReanalysisAgainstLivePipeline, GivesTheSameProtocolsAndRecords) {
  const SCase& c = GetParam();
  TempDir recording;
  TempDir live;
  TempDir again;
  makeRecording(recording.path(), c.recordingFlags);
  if (c.edit) c.edit(recording.path());

  std::string log;
  ASSERT_EQ(0, reanalyze({recording.path(), again.path(), "-j", "3"}, c.zone, &log)) << log;
  const std::vector<SResultRow> computed = storedRows(again / "results.sqlite");
  ASSERT_GT(computed.size(), 10u);
  EXPECT_NE(std::string::npos, log.find(c.logged)) << log;

  runLive(recording.path(), live.path(), c.zone, computed.size() - 1);
  const std::vector<SResultRow> sent = storedRows(live / "results.sqlite");
  expectSameRows(std::vector<SResultRow>(computed.begin() + 1, computed.end()), sent);

  // The cycles of both databases are the count of their stored series, and
  // the stored series are the same (above), so the cycles are too.
  {
    const testsupport::ScopedTimeZone zone(c.zone);
    const std::string liveDatabase = live / "results.sqlite";
    const std::string ours = again / "results.sqlite";
    EXPECT_EQ(cyclestest::countedFromStoredRows(liveDatabase),
              cyclestest::cycleTables(liveDatabase));
    EXPECT_EQ(cyclestest::countedFromStoredRows(ours), cyclestest::cycleTables(ours));
  }

  const auto liveProtocols = protocols(live.path());
  const auto ourProtocols = protocols(again.path());
  ASSERT_FALSE(liveProtocols.empty());
  ASSERT_EQ(liveProtocols.size(), ourProtocols.size());
  for (const auto& [path, text] : liveProtocols) {
    ASSERT_EQ(1u, ourProtocols.count(path)) << path;
    EXPECT_EQ(text, ourProtocols.at(path)) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, ReanalysisAgainstLivePipeline,
    ::testing::Values(SCase{"BuiltInSample", {"--days", "2", "--step", "5"}, "UTC", {}},
                      SCase{"NoisyDayInBerlin",
                            {"--days", "1", "--step", "10", "--noise", "30"},
                            "Europe/Berlin",
                            {}},
                      SCase{"OutOfStepCutAndMissingDay",
                            {"--days", "3", "--step", "30"},
                            "UTC",
                            damageRecording,
                            "dropped blocks of seconds"},
                      SCase{"CarryThroughEmptyDays",
                            {"--days", "4", "--step", "30"},
                            "UTC",
                            damageRecordingKeepEmptyDays,
                            "dropped blocks of seconds"},
                      SCase{"DaylightSavingStartNewYork",
                            {"--days", "2", "--step", "30", "--start", "2024-03-09"},
                            "America/New_York",
                            {}},
                      SCase{"DayInMoscow", {"--days", "1", "--step", "20"}, "Europe/Moscow", {}}),
    [](const ::testing::TestParamInfo<SCase>& info) { return std::string(info.param.name); });

}  // namespace
