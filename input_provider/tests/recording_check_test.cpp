// input_provider --check on small recordings in temp folders: what it says
// of each day must be what the replay will send.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/console_texts.h"
#include "common/exit_status.h"
#include "common/recording_coverage.h"
#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "input_provider/recording_check.h"
#include "input_provider/tests/recorded_files.h"

namespace {

using replaytest::blockM;
using replaytest::blockT;
using testsupport::TempDir;
using testsupport::writeFile;

std::string blocks(const std::vector<std::int64_t>& seconds, bool m) {
  std::string text;
  for (std::int64_t second : seconds) text += m ? blockM(second) : blockT(second);
  return text;
}

std::vector<std::int64_t> everyStep(std::int64_t from, std::int64_t to, std::int64_t step) {
  std::vector<std::int64_t> seconds;
  for (std::int64_t s = from; s < to; s += step) seconds.push_back(s);
  return seconds;
}

struct SCheckRun {
  int status = 0;
  std::string output;
  std::vector<SRecordedDay> days;
};

SCheckRun check(const std::string& folder) {
  SCheckRun run;
  testing::internal::CaptureStdout();
  run.status = checkRecording(folder);
  run.output = testing::internal::GetCapturedStdout();
  // What the check prints reads back as its coverage, once it got to its
  // closing line (a folder that is none ends it before).
  if (run.output.find(kCheckTotalPrefix) != std::string::npos) {
    std::istringstream lines(run.output);
    std::string error;
    EXPECT_TRUE(readCoverage(lines, run.days, error)) << error;
  }
  return run;
}

struct SCase {
  const char* name;
  std::vector<std::int64_t> m, t;  // block seconds of each file
  std::int64_t samples, step, grid;
  bool whole;
  const char* says;  // a line the output must hold ("" for none)
};

class RecordingCheck : public ::testing::TestWithParam<SCase> {};

TEST_P(RecordingCheck, TellsWhatTheReplaySends) {
  const testsupport::ScopedTimeZone zone("Europe/Berlin");
  const SCase& c = GetParam();
  TempDir dir;
  writeFile(dir / "qbx1_2024_03_07M.stress", blocks(c.m, true));
  writeFile(dir / "qbx1_2024_03_07T.stress", blocks(c.t, false));
  const SCheckRun run = check(dir.path());
  EXPECT_EQ(run.status, kExitSuccess) << run.output;
  ASSERT_EQ(run.days.size(), 1u) << run.output;
  const SRecordedDay& day = run.days[0];
  EXPECT_EQ(day.date, "2024-03-07");
  EXPECT_EQ(day.start, 1709769600);  // the date's UTC midnight, whatever the zone
  EXPECT_EQ(day.blocksM, static_cast<std::int64_t>(c.m.size()));
  EXPECT_EQ(day.blocksT, static_cast<std::int64_t>(c.t.size()));
  EXPECT_EQ(day.samples, c.samples) << run.output;
  EXPECT_EQ(day.step, c.step);
  EXPECT_EQ(day.grid, c.grid);
  EXPECT_EQ(day.whole, c.whole) << run.output;
  EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
}

const std::vector<std::int64_t> kWhole = everyStep(0, 86400, 600);

std::vector<std::int64_t> without(std::vector<std::int64_t> seconds, std::int64_t second) {
  std::erase(seconds, second);
  return seconds;
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, RecordingCheck,
    ::testing::Values(
        SCase{"whole", kWhole, kWhole, 144, 600, 144, true, "recording "},
        SCase{"cut", kWhole, everyStep(0, 39600, 600), 66, 600, 144, false,
              "T.stress ends at 10:50:00 after 66 samples, qbx1_2024_03_07M.stress goes on to "
              "23:50:00"},
        SCase{"unpaired", kWhole, without(kWhole, 3000), 143, 600, 144, false,
              "  dropped blocks of seconds 3000 to 3000 of "},
        SCase{"stale block", kWhole,
              [] {
                auto t = kWhole;
                t.insert(t.begin() + 10, 540000);  // a corrupted header
                return t;
              }(),
              144, 600, 144, false, "header second 540000 is not a second of the day"},
        SCase{"out of order",
              everyStep(0, 6000, 600),
              // The replay's pairing rule lets the swapped pair through.
              {0, 600, 1800, 1200, 2400, 3000, 3600, 4200, 4800, 5400},
              10,
              600,
              144,
              false,
              "holds 10 of 144 samples"},
        SCase{"starts late", everyStep(21600, 86400, 600), everyStep(21600, 86400, 600), 108, 600,
              144, false, "holds 108 of 144 samples (one every 600 s), its last at 23:50:00"}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) c = (c == ' ') ? '_' : c;
      return name;
    });

TEST(RecordingCheckFiles, NamesFilesWithoutPartnerOrDateAndFails) {
  TempDir dir;
  writeFile(dir / "qbx1_2024_03_07M.stress", blockM(0));
  writeFile(dir / "qbx1_2024_03_08T.stress", blockT(0));
  writeFile(dir / "qbx1_nodateM.stress", blockM(0));
  writeFile(dir / "qbx1_nodateT.stress", blockT(0));
  const SCheckRun run = check(dir.path());
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_NE(run.output.find("problem: " + (dir / "qbx1_2024_03_07M.stress") +
                            " has no T file qbx1_2024_03_07T.stress"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("qbx1_2024_03_08T.stress has no M file qbx1_2024_03_08M.stress"),
            std::string::npos);
  EXPECT_NE(run.output.find("qbx1_nodateM.stress has no date"), std::string::npos);
}

TEST(RecordingCheckFiles, EmptyOrMissingFolderFails) {
  TempDir dir;
  EXPECT_EQ(check(dir.path()).status, kExitFailure);
  EXPECT_EQ(check(dir / "missing").status, kExitFailure);
}

// Days follow each other with the replay's run-long readers: the second day
// counts as the replay sends it.
TEST(RecordingCheckFiles, ChecksEveryDayInNameOrder) {
  TempDir dir;
  for (const char* date : {"2024_03_08", "2024_03_07"}) {
    writeFile(dir / (std::string("qbx1_") + date + "M.stress"), blocks(kWhole, true));
    writeFile(dir / (std::string("qbx1_") + date + "T.stress"), blocks(kWhole, false));
  }
  const SCheckRun run = check(dir.path());
  ASSERT_EQ(run.days.size(), 2u);
  EXPECT_EQ(run.days[0].date, "2024-03-07");
  EXPECT_EQ(run.days[1].date, "2024-03-08");
  EXPECT_EQ(run.days[1].samples, 144);
  EXPECT_NE(run.output.find(": 2 day(s), 288 samples"), std::string::npos) << run.output;
}

// The report files of the local days the recorded days reach, named for the
// scripts: in a zone east of UTC the next day too, and in a zone that skipped
// a date not that date.
TEST(RecordingCheckFiles, NamesTheReportFilesOfTheLocalDays) {
  struct SZoneCase {
    const char* zone;
    std::vector<const char*> dates;  // recorded, YYYY_MM_DD
    std::string reports;
  };
  const std::vector<SZoneCase> cases = {
      {"UTC", {"2024_03_07"}, "report: 2024-03-07 qbx1_2024_03/qbx1_2024_03_07_TirelS.trl\n"},
      {"Europe/Berlin",
       {"2024_03_31"},
       "report: 2024-03-31 qbx1_2024_03/qbx1_2024_03_31_TirelS.trl\n"
       "report: 2024-04-01 qbx1_2024_04/qbx1_2024_04_01_TirelS.trl\n"},
      {"Pacific/Apia",
       {"2011_12_29", "2011_12_30"},
       "report: 2011-12-28 qbx1_2011_12/qbx1_2011_12_28_TirelS.trl\n"
       "report: 2011-12-29 qbx1_2011_12/qbx1_2011_12_29_TirelS.trl\n"
       "report: 2011-12-31 qbx1_2011_12/qbx1_2011_12_31_TirelS.trl\n"},
  };
  for (const SZoneCase& c : cases) {
    SCOPED_TRACE(c.zone);
    const testsupport::ScopedTimeZone zone(c.zone);
    TempDir dir;
    for (const char* date : c.dates) {
      writeFile(dir / (std::string("qbx1_") + date + "M.stress"), blocks(kWhole, true));
      writeFile(dir / (std::string("qbx1_") + date + "T.stress"), blocks(kWhole, false));
    }
    const SCheckRun run = check(dir.path());
    EXPECT_EQ(run.status, kExitSuccess) << run.output;
    // Just before the closing line.
    EXPECT_NE(run.output.find(c.reports + kCheckTotalPrefix), std::string::npos) << run.output;
  }
}

}  // namespace
