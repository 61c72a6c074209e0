// The service and its peers stopped and continued (SIGSTOP/SIGCONT, as a
// debugger, an operator's ^Z or a frozen container does) in the middle of
// their waits. A wait that is cut short must simply be taken up again:
// nothing is lost, nothing is taken twice.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"

namespace {

using testsupport::TempDir;

// Continued only once it is seen stopped, so every pause really cuts a wait.
void pause(testsupport::ChildProcess& process) {
  process.signal(SIGSTOP);
  EXPECT_TRUE(process.waitStopped());
  process.signal(SIGCONT);
}

TEST(FaultStopContinue, ServiceAndReceiverStoppedDuringTheirWaits) {
  testsupport::ScopedTimeZone zone("Europe/Moscow");
  TempDir output;
  auto [receiver, service, input] = faulttest::startRunningService({output.path()});
  ASSERT_TRUE(input.valid());
  const std::vector<CTirelInput> run =
      faulttest::plantRun(faulttest::localTime(2024, 3, 7, 23, 30, 0), 60);
  for (std::size_t k = 0; k < run.size(); ++k) {
    if (k % 10 == 0) pause(*service);  // also while it waits for input
    if (k % 15 == 7) pause(*receiver);
    ASSERT_TRUE(faulttest::sendRecord(input, run[k]));
  }
  ASSERT_TRUE(faulttest::inputQueueDrained());
  pause(*service);
  ASSERT_TRUE(service->running()) << service->output();
  ASSERT_TRUE(receiver->running()) << receiver->output();
  service->signal(SIGTERM);
  ASSERT_TRUE(service->wait());
  EXPECT_EQ(1, service->exitCode());
  EXPECT_EQ(faulttest::expectedReports(run), faulttest::readTree(output.path()));
}

}  // namespace
