// Days written again into an output folder that holds results: a middle
// range overwritten with later days stored, a day that is not written, a
// run killed while it overwrites, a worker that fails and the same command
// filling its day in later. Each ends with what one uninterrupted run
// stores (rows, events, protocols), or with the rows it found.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "stress_reanalyze/tests/reanalyze_test_support.h"

namespace {

using namespace reanalyzetest;
using testsupport::TempDir;

constexpr const char* kZone = "UTC";

void copyFolder(const std::string& from, const std::string& to) {
  std::filesystem::copy(
      from, to,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

class ReanalyzeReplace : public SixRecordedDays {
 protected:
  // Six days in UTC: a stretch over the limit runs from 2024-03-07 23:24
  // into 2024-03-08.
  static void SetUpTestSuite() { makeRecordingAndReference(kZone); }
  static void expectReference(const std::string& out) {
    expectSameRows(storedRows(reference_->path() + "/results.sqlite"),
                   storedRows(out + "/results.sqlite"));
    EXPECT_EQ(storedEvents(reference_->path() + "/results.sqlite"),
              storedEvents(out + "/results.sqlite"));
    EXPECT_EQ(protocols(reference_->path()), protocols(out));
    EXPECT_EQ(0, countRows(out + "/results.sqlite", "superseded"));
  }
};

// The stretch over midnight into the overwritten day, and the days after it
// that stay stored, join as in the single run: no end_of_data where the
// recomputed day begins, no lost gap against the day before.
TEST_F(ReanalyzeReplace, AMiddleRangeOverwrittenWithLaterDaysStoredGivesTheSingleRunsLog) {
  TempDir out;
  copyFolder(reference_->path(), out.path());
  std::string log;
  ASSERT_EQ(0, reanalyze({recording_->path(), out.path(), "--days", "2024-03-08..2024-03-09",
                          "--overwrite"},
                         kZone, &log))
      << log;
  expectReference(out.path());
}

// An older copy of a day's files beside the recording makes its time stamps
// go back: the day is not written, and keeps what was stored of it.
TEST_F(ReanalyzeReplace, AnOverwrittenDayThatIsNotWrittenKeepsItsRowsAndProtocol) {
  TempDir recording;
  TempDir out;
  copyFolder(recording_->path(), recording.path());
  for (const char* kind : {"M", "T"}) {
    std::filesystem::copy_file(recording_->path() + "/qbx1_2024_03_08" + kind + ".stress",
                               recording / (std::string("qbx1_zz_2024_03_08") + kind + ".stress"));
  }
  copyFolder(reference_->path(), out.path());
  std::string log;
  EXPECT_EQ(1, reanalyze({recording.path(), out.path(), "--days", "2024-03-08..2024-03-08",
                          "--overwrite"},
                         kZone, &log));
  EXPECT_NE(std::string::npos, log.find("2024-03-08")) << log;
  EXPECT_NE(std::string::npos, log.find("NOT WRITTEN")) << log;
  expectReference(out.path());
}

// A run killed while it overwrites leaves every day it had not stored as it
// was: its worker of 2024-03-10 stops itself (a test build's fault), so the
// run is killed with that day and those after it unfinished.
TEST_F(ReanalyzeReplace, AKilledOverwriteLeavesTheRowsOfItsUnfinishedDays) {
  TempDir out;
  copyFolder(reference_->path(), out.path());
  // Only this run's ledger tells which days it finished.
  std::filesystem::remove(out / "reanalyze.ledger");
  std::vector<std::string> argv = {STRESS_REANALYZE_BIN, recording_->path(), out.path(), "-j", "1",
                                   "--overwrite"};
  ChildProcess::Options options;
  options.environment = {std::string("TZ=") + kZone, "STRESS_REANALYZE_TEST_STOP_DAY=2024-03-10"};
  ChildProcess run(argv, options);
  const std::string ledger = out / "reanalyze.ledger";
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return testsupport::readFile(ledger).find("done 2024-03-09") != std::string::npos; },
      std::chrono::seconds(120)))
      << run.output() << run.errors();
  run.signal(SIGKILL);
  ASSERT_TRUE(run.wait(std::chrono::seconds(10)));
  EXPECT_EQ(std::string::npos, testsupport::readFile(ledger).find("done 2024-03-10"));
  expectSameRows(storedRows(reference_->path() + "/results.sqlite"),
                 storedRows(out / "results.sqlite"));
  EXPECT_EQ(protocols(reference_->path()), protocols(out.path()));
}

// A worker that throws (a test build's fault) writes nothing: the run names
// its day, stores the others, and the same command fills the day in later
// with the events joined as in one uninterrupted run.
TEST_F(ReanalyzeReplace, AFailedWorkersDayFilledInLaterJoinsTheEventsAsOneRun) {
  TempDir out;
  const std::vector<std::string> args = {recording_->path(), out.path(), "-j", "2"};
  std::string log;
  EXPECT_EQ(1, reanalyze(args, kZone, &log, {"STRESS_REANALYZE_TEST_THROW_DAY=2024-03-08"}));
  EXPECT_NE(std::string::npos,
            log.find("2024-03-08  -         -               0     -  -  [NOT WRITTEN"))
      << log;
  EXPECT_NE(std::string::npos, log.find("a fault put in by the test build")) << log;
  EXPECT_EQ(std::string::npos, log.find("the worker holds")) << log;
  EXPECT_NE(std::string::npos, log.find("not every day was written: 2024-03-08")) << log;
  for (const SResultRow& row : storedRows(out / "results.sqlite")) {
    ASSERT_TRUE(row.sec < 1709856000 || row.sec >= 1709942400) << row.sec;  // nothing of 03-08
  }
  ASSERT_EQ(0, reanalyze(args, kZone, &log)) << log;
  EXPECT_NE(std::string::npos, log.find(": 1 of ")) << log;
  expectReference(out.path());
}

}  // namespace
