// Output folders on paths that cannot be created. The service says which
// report file it could not open, goes on computing and sending results, and
// writes the full reports into every folder that works.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"

namespace {

using testsupport::TempDir;

// Hands the output back through a parameter because gtest's ASSERT macros need a void function. A
// failed ASSERT ends only this helper, so the caller carries on with lines still empty.
void runThroughMidnight(const std::vector<std::string>& folders,
                        const std::vector<CTirelInput>& run, std::string& lines) {
  auto [receiver, service, input] = faulttest::startRunningService(folders);
  ASSERT_TRUE(input.valid());
  for (const CTirelInput& record : run) ASSERT_TRUE(faulttest::sendRecord(input, record));
  // Wait until the queue is empty before the signal; a record still waiting would be missing from
  // the reports compared with the whole run.
  ASSERT_TRUE(faulttest::inputQueueDrained());
  ASSERT_TRUE(service->running()) << service->output();
  service->signal(SIGTERM);
  ASSERT_TRUE(service->wait());
  EXPECT_EQ(1, service->exitCode());
  lines = service->output();
}

TEST(FaultOutputFolder, FolderBelowAPlainFileAndOneThatWorks) {
  testsupport::ScopedTimeZone zone("Europe/Moscow");
  TempDir scratch;
  // A path below a plain file cannot be created even by root, whom permission bits would not stop.
  testsupport::writeFile(scratch / "plain", "not a folder");
  const std::string impossible = scratch / "plain/reports";
  TempDir good;
  // One record a minute from 23:50 puts 10 records on March 7 and 10 on March 8.
  const std::vector<CTirelInput> run =
      faulttest::plantRun(faulttest::localTime(2024, 3, 7, 23, 50, 0), 20);
  std::string lines;
  runThroughMidnight({impossible, good.path()}, run, lines);

  // The path has no qbx1_2024_03 part: without a monthly folder the report goes directly into the
  // output folder.
  EXPECT_NE(std::string::npos,
            lines.find("cannot open report file " + impossible + "/qbx1_2024_03_07_TirelS.trl"))
      << lines;
  EXPECT_NE(std::string::npos,
            lines.find("cannot open report file " + impossible + "/qbx1_2024_03_08_TirelS.trl"))
      << lines;
  EXPECT_EQ("not a folder", testsupport::readFile(scratch / "plain"));
  EXPECT_EQ(faulttest::expectedReports(run), faulttest::readTree(good.path()));
}

TEST(FaultOutputFolder, NoWorkingFolderStillComputesEverySample) {
  testsupport::ScopedTimeZone zone("UTC");
  const std::vector<CTirelInput> run =
      faulttest::plantRun(faulttest::localTime(2024, 3, 7, 23, 50, 0), 20);
  std::string lines;
  // Not even root can make a folder under /proc.
  runThroughMidnight({"/proc/self/no-such-folder"}, run, lines);
  EXPECT_NE(std::string::npos, lines.find("cannot open report file /proc/self/no-such-folder/"))
      << lines;
}

}  // namespace
