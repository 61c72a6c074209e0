// A stop that comes once the last day is stored (forced by a test build's
// hook, so the ordering is certain): the run is complete, ends its events as
// a complete run does and only says it was asked to stop.
#include <gtest/gtest.h>

#include <string>

#include "stress_reanalyze/tests/reanalyze_test_support.h"

namespace {

using namespace reanalyzetest;
using testsupport::TempDir;

TEST(ReanalyzeStop, AStopAfterTheLastDayWasStoredLeavesACompleteRun) {
  TempDir recording;
  TempDir reference;
  TempDir out;
  makeRecording(recording.path(), {"--days", "2", "--step", "60", "--start", "2024-03-07"});
  std::string log;
  ASSERT_EQ(0, reanalyze({recording.path(), reference.path()}, "UTC", &log)) << log;

  ChildProcess::Options options;
  options.environment = {"TZ=UTC", "STRESS_REANALYZE_TEST_STOP_AFTER_LAST_DAY=1"};
  ChildProcess run({STRESS_REANALYZE_BIN, recording.path(), out.path()}, options);
  ASSERT_TRUE(run.wait(std::chrono::seconds(120)));
  log = run.output() + run.errors();
  EXPECT_EQ(0, run.exitCode()) << log;
  EXPECT_NE(std::string::npos, log.find("asked to stop after every day was written")) << log;
  EXPECT_EQ(std::string::npos, log.find("interrupted")) << log;
  EXPECT_EQ(std::string::npos, log.find("NOT COMPUTED")) << log;
  expectSameRows(storedRows(reference / "results.sqlite"), storedRows(out / "results.sqlite"));
  EXPECT_EQ(storedEvents(reference / "results.sqlite"), storedEvents(out / "results.sqlite"));
  EXPECT_EQ(protocols(reference.path()), protocols(out.path()));
}

}  // namespace
