// stress_reanalyze as a program on generated recordings: the day split in a
// zone with daylight saving, interruption before, between and after the
// days and the rerun that finishes the rest, refusal of days already in the output folder, and
// a year split into shards run by GNU parallel and merged.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "result_recorder/tests/cycle_tables.h"
#include "stress_reanalyze/day_plan.h"
#include "stress_reanalyze/reanalyze_options.h"
#include "stress_reanalyze/tests/reanalyze_test_support.h"

namespace {

using namespace reanalyzetest;
using testsupport::TempDir;

void expectSameOutputs(const std::string& want, const std::string& got) {
  expectSameRows(storedRows(want + "/results.sqlite"), storedRows(got + "/results.sqlite"));
  EXPECT_EQ(storedEvents(want + "/results.sqlite"), storedEvents(got + "/results.sqlite"));
  EXPECT_EQ(cyclestest::cycleTables(want + "/results.sqlite"),
            cyclestest::cycleTables(got + "/results.sqlite"));
  EXPECT_EQ(protocols(want), protocols(got));
}

TEST(ReportDayPlan, CutsDaysByTheZoneIncludingTheShortDayOfDaylightSaving) {
  testsupport::ScopedTimeZone zone("America/New_York");
  std::vector<SRecordedFile> files;
  for (const char* day : {"2024_03_09", "2024_03_10", "2024_03_11"}) {
    SRecordedFile file;
    file.pathM = std::string("/r/qbx1_") + day + "M.stress";
    file.date = 0;
    files.push_back(file);
  }
  // What the replay reads from the names: UTC midnight of each date.
  files[0].date = 1709942400;
  files[1].date = files[0].date + 86400;
  files[2].date = files[1].date + 86400;
  const std::vector<SReportDay> plan = planReportDays(files, "", "");
  ASSERT_EQ(4u, plan.size());  // 03-08 evening (UTC 00:00 is 19:00) .. 03-11
  EXPECT_EQ("2024-03-08", plan[0].name);
  EXPECT_EQ("2024-03-10", plan[2].name);
  EXPECT_EQ(23 * 3600, plan[2].end - plan[2].start);  // the clock skips an hour
  EXPECT_EQ(1u, plan[2].firstFile);                   // 03-10 00:00 EST is 05:00 UTC of file 03-10
  EXPECT_EQ(2u, plan[2].lastFile);                    // and ends in the first hours of file 03-11
  EXPECT_TRUE(plan[2].ownsFile);
  EXPECT_EQ(1u, plan[2].ownFile);

  const std::vector<SReportDay> limited = planReportDays(files, "2024-03-10", "2024-03-10");
  ASSERT_EQ(1u, limited.size());
  EXPECT_EQ("2024-03-10", limited[0].name);
}

TEST(ReanalyzeOptions, RefusesWhatIsNoCommandLine) {
  const std::vector<std::vector<std::string>> bad = {
      {"rec"},
      {"rec", "out", "-j", "0"},
      {"rec", "out", "-j", "x"},
      {"rec", "out", "--days", "2024-03-08"},
      {"rec", "out", "--days", "2024-02-30..2024-03-01"},
      {"rec", "out", "--days", "2024-03-09..2024-03-08"},
      {"rec", "out", "--tz"},
      {"rec", "out", "--bogus"}};
  for (const auto& args : bad) {
    SReanalyzeOptions options;
    std::string error;
    EXPECT_FALSE(parseReanalyzeOptions(args, options, error)) << args.back();
    EXPECT_FALSE(error.empty());
  }
  SReanalyzeOptions options;
  std::string error;
  ASSERT_TRUE(parseReanalyzeOptions(
      {"rec", "out", "-j", "3", "--days", "2024-03-08..", "--tz", "UTC", "--overwrite"}, options,
      error));
  EXPECT_EQ(3, options.workers);
  EXPECT_EQ("2024-03-08", options.firstDay);
  EXPECT_TRUE(options.lastDay.empty());
  EXPECT_TRUE(options.overwrite);
}

// A shard starts from a fresh reader before its first day; a pending block
// carried through empty days must still reach it, as in the whole run.
TEST(ReanalyzeShard, TakesTheCarryFromBeforeEmptyDays) {
  TempDir recording;
  TempDir whole;
  TempDir shard;
  makeRecording(recording.path(), {"--days", "4", "--step", "60"});
  damageRecordingKeepEmptyDays(recording.path());
  std::string log;
  ASSERT_EQ(0, reanalyze({recording.path(), whole.path()}, "UTC", &log)) << log;
  ASSERT_EQ(0, reanalyze({recording.path(), shard.path(), "--days", "2024-03-10.."}, "UTC", &log))
      << log;
  std::vector<SResultRow> lastDay;
  for (const SResultRow& row : storedRows(whole / "results.sqlite")) {
    if (row.sec >= 1710028800) lastDay.push_back(row);  // 2024-03-10 00:00 UTC
  }
  expectSameRows(lastDay, storedRows(shard / "results.sqlite"));
  const std::string protocol = "/qbx1_2024_03/qbx1_2024_03_10_TirelS.trl";
  EXPECT_EQ(testsupport::readFile(whole.path() + protocol),
            testsupport::readFile(shard.path() + protocol));
}

class ReanalyzeProgram : public SixRecordedDays {
 protected:
  static void SetUpTestSuite() { makeRecordingAndReference(kZone); }
  static constexpr const char* kZone = "Europe/Berlin";
};

// The days the ledger of an output folder holds as stored.
std::vector<std::string> ledgerDays(const std::string& outDir) {
  std::vector<std::string> days;
  for (const std::string& line :
       testsupport::lines(testsupport::readFile(outDir + "/reanalyze.ledger"))) {
    // "done DAY SAMPLES"
    if (line.rfind("done ", 0) == 0) days.push_back(line.substr(5, line.find(' ', 5) - 5));
  }
  return days;
}

struct SInterruptedRun {
  int status = -1;
  std::string output;
};

// Runs stress_reanalyze, lets it stop itself once it has stored `days` days
// (0: before the first), and interrupts it right there with `signal`: the
// moment is the run's own, whatever the machine's speed.
SInterruptedRun interruptAfterDays(const std::vector<std::string>& args, const std::string& zone,
                                   std::size_t days, int signal) {
  ChildProcess::Options options;
  options.environment = {"TZ=" + zone, "STRESS_REANALYZE_STOP_AFTER_DAYS=" + std::to_string(days)};
  std::vector<std::string> argv = {STRESS_REANALYZE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess run(argv, options);
  EXPECT_TRUE(run.waitStopped()) << run.output() << run.errors();
  run.signal(signal);
  run.signal(SIGCONT);
  // Well within a second on a quiet machine; the margin is for a loaded one.
  EXPECT_TRUE(run.wait(std::chrono::seconds(10)));
  return {run.exitCode(), run.output()};
}

// As interruptAfterDays, with days still to do: the run stops unfinished.
std::string interruptBeforeTheEnd(const std::vector<std::string>& args, const std::string& zone,
                                  std::size_t days, int signal) {
  const SInterruptedRun run = interruptAfterDays(args, zone, days, signal);
  EXPECT_EQ(128 + signal, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("not finished: ")) << run.output;
  return run.output;
}

TEST_F(ReanalyzeProgram, InterruptedBeforeBetweenAndAfterItsDaysTheRerunsFinishAsOneRunWould) {
  TempDir out;
  const std::vector<std::string> args = {recording_->path(), out.path(), "-j", "2"};
  const std::size_t total = ledgerDays(reference_->path()).size();
  ASSERT_GE(total, 4u);
  // Before any day is stored: the ledger holds none, every day is left.
  std::string output = interruptBeforeTheEnd(args, kZone, 0, SIGINT);
  EXPECT_TRUE(ledgerDays(out.path()).empty());
  EXPECT_EQ(std::string::npos, output.find("not finished: none")) << output;
  // Between days, while the workers compute the days after: two stored.
  interruptBeforeTheEnd(args, kZone, 2, SIGTERM);
  EXPECT_EQ(2u, ledgerDays(out.path()).size());
  // After the last day, before the run ends the stretches still active: a
  // complete run that only says it was asked to stop.
  const SInterruptedRun last = interruptAfterDays(args, kZone, total - 2, SIGINT);
  EXPECT_EQ(total, ledgerDays(out.path()).size());
  EXPECT_EQ(0, last.status) << last.output;
  EXPECT_NE(std::string::npos, last.output.find("asked to stop after every day was written"))
      << last.output;

  std::string log;
  ASSERT_EQ(0, reanalyze(args, kZone, &log)) << log;
  EXPECT_NE(std::string::npos, log.find(": 0 of ")) << log;
  expectSameOutputs(reference_->path(), out.path());
  // Everything done: another run has nothing left and changes nothing.
  ASSERT_EQ(0, reanalyze(args, kZone, &log)) << log;
  EXPECT_NE(std::string::npos, log.find(": 0 of ")) << log;
  expectSameOutputs(reference_->path(), out.path());
}

TEST_F(ReanalyzeProgram, RefusesDaysThatHoldResultsUnlessToldToOverwrite) {
  TempDir out;
  std::string log;
  ASSERT_EQ(0, reanalyze({recording_->path(), out.path(), "--days", "2024-03-08..2024-03-09"},
                         kZone, &log))
      << log;
  // Another run (other days) reaching into them is refused and writes nothing.
  const std::string before = testsupport::readFile(out / "reanalyze.ledger");
  EXPECT_EQ(1, reanalyze({recording_->path(), out.path(), "--days", "2024-03-09..2024-03-10"},
                         kZone, &log));
  EXPECT_NE(std::string::npos, log.find("already holds results of 1 of these days (2024-03-09)"))
      << log;
  EXPECT_EQ(before, testsupport::readFile(out / "reanalyze.ledger"));
  EXPECT_EQ(0, reanalyze({recording_->path(), out.path(), "--overwrite"}, kZone, &log)) << log;
  // The days computed anew replaced their rows and events; nothing was set apart.
  expectSameOutputs(reference_->path(), out.path());
  EXPECT_EQ(0, countRows(out / "results.sqlite", "superseded"));
}

TEST_F(ReanalyzeProgram, ShardsRunByGnuParallelMergeIntoTheSingleRun) {
  TempDir shards;
  ChildProcess::Options options;
  options.environment = {std::string("TZ=") + kZone};
  ChildProcess parallel(
      {"/usr/bin/env", "parallel", "--will-cite", "--halt", "now,fail=1", "-j", "3",
       STRESS_REANALYZE_BIN, recording_->path(), shards.path() + "/shard{#}", "-j", "1", "--days",
       "{}", ":::", "..2024-03-08", "2024-03-09..2024-03-10", "2024-03-11.."},
      options);
  ASSERT_TRUE(parallel.wait(std::chrono::seconds(300)));
  ASSERT_EQ(0, parallel.exitCode()) << parallel.output() << parallel.errors();

  TempDir merged;
  ChildProcess merge(
      {RESULT_RECORDER_BIN, "--merge", merged / "results.sqlite",
       shards.path() + "/shard3/results.sqlite", shards.path() + "/shard1/results.sqlite",
       shards.path() + "/shard2/results.sqlite"},
      options);
  ASSERT_TRUE(merge.wait(std::chrono::seconds(120)));
  ASSERT_EQ(0, merge.exitCode()) << merge.errors();
  expectSameRows(storedRows(reference_->path() + "/results.sqlite"),
                 storedRows(merged / "results.sqlite"));
  // A stretch crossing from one shard into the next is one event, as in the single run.
  EXPECT_EQ(storedEvents(reference_->path() + "/results.sqlite"),
            storedEvents(merged / "results.sqlite"));
  // The merge stores the shards in time order through one writer: the
  // cycles closing across a shard boundary are counted as in the single run.
  const std::string cycles = cyclestest::cycleTables(merged / "results.sqlite");
  EXPECT_EQ(cyclestest::cycleTables(reference_->path() + "/results.sqlite"), cycles);
  {
    const testsupport::ScopedTimeZone zone(kZone);
    EXPECT_EQ(cyclestest::countedFromStoredRows(merged / "results.sqlite"), cycles);
  }
  std::map<std::string, std::string> shardProtocols;
  for (const char* shard : {"/shard1", "/shard2", "/shard3"}) {
    shardProtocols.merge(protocols(shards.path() + shard));
  }
  EXPECT_EQ(protocols(reference_->path()), shardProtocols);

  // A shard merged again overlaps what the target holds.
  ChildProcess again({RESULT_RECORDER_BIN, "--merge", merged / "results.sqlite",
                      shards.path() + "/shard2/results.sqlite"},
                     options);
  ASSERT_TRUE(again.wait());
  EXPECT_EQ(1, again.exitCode());
  EXPECT_NE(std::string::npos, again.errors().find("overlaps the rows already in"))
      << again.errors();
}

// In UTC the recording's second stretch over the limit runs from 2024-03-07
// 23:24 into 2024-03-08: cut there by a shard, or by an interrupted run, it
// must still be one event, as in a single run.
class ReanalyzeEventsOverMidnight : public ReanalyzeProgram {
 protected:
  static constexpr const char* kUtc = "UTC";
  void SetUp() override {
    std::string log;
    ASSERT_EQ(0,
              reanalyze({recording_->path(), single_.path(), "--days", "..2024-03-09"}, kUtc, &log))
        << log;
    const std::vector<std::string> events = storedEvents(single_ / "results.sqlite");
    ASSERT_TRUE(std::any_of(events.begin(), events.end(), [](const std::string& event) {
      return event.find("start_s=1709853840 ") != std::string::npos;
    })) << "the stretch over midnight is gone from the recording";
  }
  TempDir single_;
};

TEST_F(ReanalyzeEventsOverMidnight, ShardsMergedJoinTheStretchThatCrossesThem) {
  TempDir shards;
  std::string log;
  ASSERT_EQ(0, reanalyze({recording_->path(), shards / "a", "--days", "..2024-03-07"}, kUtc, &log))
      << log;
  ASSERT_EQ(0, reanalyze({recording_->path(), shards / "b", "--days", "2024-03-08..2024-03-09"},
                         kUtc, &log))
      << log;
  // Each shard alone ends its part of the stretch where its data ends.
  const std::vector<std::string> first = storedEvents(shards / "a/results.sqlite");
  ASSERT_FALSE(first.empty());
  EXPECT_NE(std::string::npos, first.back().find("ended_by=end_of_data")) << first.back();

  ChildProcess merge({RESULT_RECORDER_BIN, "--merge", shards / "merged.sqlite",
                      shards / "b/results.sqlite", shards / "a/results.sqlite"});
  ASSERT_TRUE(merge.wait(std::chrono::seconds(120)));
  ASSERT_EQ(0, merge.exitCode()) << merge.errors();
  EXPECT_EQ(storedEvents(single_ / "results.sqlite"), storedEvents(shards / "merged.sqlite"));
}

TEST_F(ReanalyzeEventsOverMidnight, ARunInterruptedInTheStretchAndItsRerunMakeOneEvent) {
  TempDir out;
  const std::vector<std::string> args = {recording_->path(), out.path(),    "-j", "1",
                                         "--days",           "..2024-03-09"};
  // The first day stored, the stretch is active: the run is stopped there.
  interruptBeforeTheEnd(args, kUtc, 1, SIGINT);
  EXPECT_EQ(std::vector<std::string>{"2024-03-07"}, ledgerDays(out.path()));
  ASSERT_TRUE(testsupport::fileExists(out / "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl"));
  std::string log;
  ASSERT_EQ(0, reanalyze(args, kUtc, &log)) << log;
  EXPECT_EQ(storedEvents(single_ / "results.sqlite"), storedEvents(out / "results.sqlite"));
}

}  // namespace
