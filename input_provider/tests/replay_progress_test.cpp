// input_provider --progress: the emulation's progress line from the replay's
// own lines, counted with the check's samples of each day.
#include "input_provider/replay_progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/console_texts.h"
#include "common/recording_coverage.h"
#include "common/testing/process_runner.h"

namespace {

using testsupport::ChildProcess;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// The check's line of a whole day of samples every `step` seconds.
std::string dayLine(const std::string& date, int step, const char* last) {
  const std::string count = std::to_string(86400 / step);
  return date + " m_blocks=" + count + " t_blocks=" + count + " samples=" + count +
         " step_s=" + std::to_string(step) + " first=00:00:00 last=" + last + " grid=" + count +
         " whole=yes\n";
}

// The days of the check's lines, read as the programs read them.
std::vector<SRecordedDay> daysOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  text += std::string(kCheckTotalPrefix) + "/rec: " + std::to_string(lines.size()) +
          " day(s), 0 samples\n";
  std::istringstream input(text);
  std::vector<SRecordedDay> days;
  std::string error;
  EXPECT_TRUE(readCoverage(input, days, error)) << error;
  return days;
}

std::string percentPart(const std::string& text) { return text.substr(0, text.find('%') + 1); }

// Days of different steps: what is done counts each day's own samples (a
// share of the average day would put the hourly sampled first day at 46 %
// by its noon).
TEST(ReplayProgress, CountsTheSamplesOfEachDayItself) {
  CReplayProgress progress(
      daysOf({dayLine("2024-03-07", 3600, "23:00:00"), dayLine("2024-03-08", 300, "23:55:00")}));
  progress.startDay("/rec/qbx1_2024_03_07M.stress");
  EXPECT_EQ("day 1 of 2 (2024-03-07): 0% of the recording", progress.text());
  progress.reachHour(12);
  EXPECT_EQ("day 1 of 2 (2024-03-07): 3%", percentPart(progress.text()));
  progress.startDay("/rec/qbx1_2024_03_08M.stress");
  EXPECT_EQ("day 2 of 2 (2024-03-08): 7%", percentPart(progress.text()));
  progress.reachHour(12);
  EXPECT_EQ("day 2 of 2 (2024-03-08): 53%", percentPart(progress.text()));
  progress.reachHour(99);  // no more than the day holds
  EXPECT_EQ("day 2 of 2 (2024-03-08): 100%", percentPart(progress.text()));
}

TEST(ReplayProgress, TellsTheRateAndTheTimeLeftOnceSamplesAreDone) {
  const auto start = CReplayProgress::CClock::now();
  CReplayProgress progress(
      daysOf({dayLine("2024-03-07", 5, "23:59:55"), dayLine("2024-03-08", 5, "23:59:55")}));
  progress.startDay("/rec/qbx1_2024_03_07M.stress");
  progress.startDay("/rec/qbx1_2024_03_08M.stress");
  // 17,280 samples done; the text's clock is at least as late as start.
  const std::string text = progress.text(start + std::chrono::seconds(2));
  EXPECT_EQ(0u, text.find("day 2 of 2 (2024-03-08): 50% of the recording, ")) << text;
  EXPECT_NE(std::string::npos, text.find(" samples/s, 0:00:0")) << text;
  EXPECT_EQ(text.size() - 5, text.find(" left")) << text;
}

// As the script runs it: every line of the replay into the log, a plain
// line as each day starts (standard output is no terminal), and a day the
// check does not know counted without a date; nothing on standard error.
TEST(ReplayProgress, CopiesTheReplaysLinesAndTellsEachDay) {
  TempDir folder;
  const std::string coverage = folder / "coverage.txt";
  writeFile(coverage, dayLine("2024-03-07", 300, "23:55:00") + kCheckTotalPrefix +
                          "/rec: 1 day(s), 288 samples\n");
  const std::string replay = std::string(kReplayFileLine) + "/rec/qbx1_2024_03_07M.stress\n" +
                             "lCurDate =  1709769600\n" + kReplayHourLine + "0\n" +
                             kReplayHourLine + "1\n" + kReplayFileEndedLine + "\n" +
                             kReplayFileLine + "/rec/qbx1_2024_03_09M.stress\n";
  writeFile(folder / "replay.txt", replay);
  const std::string log = folder / "input_provider.log";
  ChildProcess filter({"/bin/bash", "-c", "exec \"$0\" --progress \"$1\" \"$2\" <\"$3\"",
                       INPUT_PROVIDER_BIN, coverage, log, folder / "replay.txt"});
  ASSERT_TRUE(filter.wait());
  EXPECT_EQ(0, filter.exitCode());
  const std::vector<std::string> shown = testsupport::lines(filter.output());
  ASSERT_EQ(2u, shown.size()) << filter.output();
  EXPECT_EQ("day 1 of 1 (2024-03-07): 0% of the recording", shown[0]);
  EXPECT_EQ(0u, shown[1].find("day 2 of 1: 100% of the recording, ")) << shown[1];
  EXPECT_EQ(shown[1].size() - 14, shown[1].find(", 0:00:00 left")) << shown[1];
  EXPECT_EQ("", filter.errors());
  EXPECT_EQ(replay, readFile(log));
}

}  // namespace
