// The service killed with SIGKILL and started again on the same day.
//
// The protocol of a day is written only when its report file is closed (at
// the day change or on SIGTERM/SIGINT), and a new run opens the day's report
// file afresh. So after a SIGKILL the killed run's records are missing from
// the day's report: the restarted run's protocol covers only the records it
// took itself. Nothing is lost from the queues: records that waited in the
// input queue while no service ran are taken by the new run.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"

namespace {

using testsupport::TempDir;

TEST(FaultRestart, SigkillThenRestartOnTheSameDay) {
  testsupport::ScopedTimeZone zone("Europe/Moscow");
  TempDir output;
  std::vector<CTirelInput> run = faulttest::plantRun(faulttest::localTime(2024, 3, 7, 9, 0, 0), 16);
  run[2].valuesM[0] = 40.0;  // the day's largest deflection, seen by the first run only
  const std::vector<CTirelInput> firstRun(run.begin(), run.begin() + 8);
  const std::vector<CTirelInput> secondRun(run.begin() + 8, run.end());
  auto receiver = faulttest::startOutputReceiver();
  {
    auto service = faulttest::startService({output.path()});
    ASSERT_TRUE(faulttest::serviceReady(*service)) << service->output();
    CQueueDescriptor input = faulttest::openInputQueue();
    for (const CTirelInput& record : firstRun) ASSERT_TRUE(faulttest::sendRecord(input, record));
    ASSERT_TRUE(faulttest::inputQueueDrained());
    service->signal(SIGKILL);
    ASSERT_TRUE(service->wait());
  }
  // The killed run leaves its report file created and empty.
  const faulttest::FileTree afterKill = faulttest::readTree(output.path());
  ASSERT_EQ(1u, afterKill.size());
  EXPECT_EQ("", afterKill.begin()->second);

  CQueueDescriptor input = faulttest::openInputQueue();
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(faulttest::sendRecord(input, secondRun[k]));
  auto service = faulttest::startService({output.path()});
  ASSERT_TRUE(faulttest::serviceReady(*service)) << service->output();
  for (std::size_t k = 3; k < secondRun.size(); ++k) {
    ASSERT_TRUE(faulttest::sendRecord(input, secondRun[k]));
  }
  ASSERT_TRUE(faulttest::inputQueueDrained());
  service->signal(SIGTERM);
  ASSERT_TRUE(service->wait());
  EXPECT_EQ(1, service->exitCode());

  const faulttest::FileTree reports = faulttest::readTree(output.path());
  EXPECT_EQ(faulttest::expectedReports(secondRun), reports);
  EXPECT_NE(faulttest::expectedReports(run), reports) << "the killed run's maxima survived";
}

}  // namespace
