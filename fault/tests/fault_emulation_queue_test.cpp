// A whole emulation of two recorded days (replay -> service -> this test as
// the output reader), with the service stopped by SIGTERM at points before,
// around and after the recorded midnight. Whatever the point, the service's
// reports are the complete protocols of exactly the samples it took.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

// One recording for every case: 2 days, a sample every 2 minutes.
class FaultEmulation : public testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    recording_ = new TempDir;
    ChildProcess make({MAKE_RECORDING_BIN, "--out", recording_->path(), "--days", "2", "--step",
                       "120", "--start", "2024-03-07"});
    ASSERT_TRUE(make.wait());
    ASSERT_EQ(0, make.exitCode()) << make.output();
  }
  static void TearDownTestSuite() {
    delete recording_;
    recording_ = nullptr;
  }
  static TempDir* recording_;
};

TempDir* FaultEmulation::recording_ = nullptr;

bool receiveResult(const CQueueDescriptor& queue, int waitMs) {
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += waitMs / 1000;
  deadline.tv_nsec += (waitMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  CTirelOutputS result;
  return mq_timedreceive(queue.get(), reinterpret_cast<char*>(&result), sizeof result, nullptr,
                         &deadline) == static_cast<ssize_t>(sizeof result);
}

TEST_P(FaultEmulation, SigtermAfterSomeResults) {
  const int resultsBeforeSignal = GetParam();
  testsupport::ScopedTimeZone zone("Europe/Moscow");
  const std::vector<CTirelInput> samples = faulttest::expectedSamples(recording_->path());
  ASSERT_EQ(2u * 720u, samples.size());

  TempDir output;
  CQueueDescriptor results(openQueue(kOutputQueueS, O_RDONLY | O_CREAT, kOutputMessageSizeS));
  ASSERT_TRUE(results.valid());
  auto service = faulttest::startService({output.path()});
  ASSERT_TRUE(faulttest::serviceReady(*service)) << service->output();
  ChildProcess replay({INPUT_PROVIDER_BIN, recording_->path()});
  int received = 0;
  while (received < resultsBeforeSignal) {
    ASSERT_TRUE(receiveResult(results, 10000)) << "results stopped after " << received;
    ++received;
  }
  service->signal(SIGTERM);
  // Drain what was sent before the signal took effect.
  while (service->running()) {
    if (receiveResult(results, 50)) ++received;
  }
  while (receiveResult(results, 0)) ++received;
  EXPECT_EQ(1, service->exitCode());
  replay.signal(SIGKILL);

  // The first sample's result is never sent, and the sample taken when the
  // signal came is computed but not sent: received + 1 or + 2 samples were
  // taken (none to two when no result came).
  const faulttest::FileTree reports = faulttest::readTree(output.path());
  const int fewest = received == 0 ? 0 : received + 1;
  bool matched = false;
  for (int taken = fewest; taken <= received + 2 && !matched; ++taken) {
    const std::vector<CTirelInput> prefix(samples.begin(), samples.begin() + taken);
    matched = faulttest::expectedReports(prefix) == reports;
  }
  EXPECT_TRUE(matched) << "the reports are not those of the " << fewest << " to " << received + 2
                       << " samples taken";
}

// 719 results: the service holds the last sample of the first day.
INSTANTIATE_TEST_SUITE_P(Points, FaultEmulation, testing::Values(0, 1, 37, 718, 719, 720, 1000));

}  // namespace
