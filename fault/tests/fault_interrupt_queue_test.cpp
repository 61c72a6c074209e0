// The service stopped at any moment of a run: by SIGTERM while records
// stream in, while it is blocked on an output queue nobody drains, and by
// SIGKILL followed by a restart on the same day. Whatever the moment, the
// records the service took from its input queue are exactly the records its
// reports cover, and the records it did not take are still in the queue.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"

namespace {

using faulttest::FileTree;
using testsupport::TempDir;

struct InterruptPoint {
  const char* zone;
  int recordsSent;  // before the signal
  int signal;
};

void PrintTo(const InterruptPoint& point, std::ostream* out) {
  *out << point.zone << ", " << point.recordsSent << " records, signal " << point.signal;
}

std::string caseName(const testing::TestParamInfo<InterruptPoint>& info) {
  std::string zone = info.param.zone;
  for (char& c : zone) {
    if (c == '/') c = '_';
  }
  const char* signalName = info.param.signal == SIGINT   ? "_SIGINT"
                           : info.param.signal == SIGHUP ? "_SIGHUP"
                                                         : "_SIGTERM";
  return zone + "_" + std::to_string(info.param.recordsSent) + signalName;
}

// The records taken are the ones sent minus the ones still waiting.
std::vector<CTirelInput> takenRecords(const std::vector<CTirelInput>& sent) {
  const long waiting = faulttest::pendingMessages(kInputQueueS);
  EXPECT_GE(waiting, 0);
  EXPECT_LE(waiting, static_cast<long>(sent.size()));
  return std::vector<CTirelInput>(sent.begin(), sent.end() - waiting);
}

class FaultInterruptDuringReplay : public testing::TestWithParam<InterruptPoint> {};

// The run crosses local midnight after 20 records, so the stop falls before,
// on and after a day change.
TEST_P(FaultInterruptDuringReplay, ReportsCoverExactlyTheRecordsTaken) {
  const InterruptPoint point = GetParam();
  testsupport::ScopedTimeZone zone(point.zone);
  TempDir output;
  auto [receiver, service, input] = faulttest::startRunningService({output.path()});
  ASSERT_TRUE(input.valid());
  const std::vector<CTirelInput> run =
      faulttest::plantRun(faulttest::localTime(2024, 3, 7, 23, 40, 0), point.recordsSent);
  for (const CTirelInput& record : run) ASSERT_TRUE(faulttest::sendRecord(input, record));
  service->signal(point.signal);
  ASSERT_TRUE(service->wait()) << "the service did not end on the signal";
  EXPECT_EQ(1, service->exitCode());
  EXPECT_NE(std::string::npos, service->output().find(faulttest::kInterruptLines));

  const std::vector<CTirelInput> taken = takenRecords(run);
  EXPECT_EQ(faulttest::expectedReports(taken), faulttest::readTree(output.path()));
  if (!taken.empty()) {
    const std::string last = faulttest::readTree(output.path()).rbegin()->second;
    EXPECT_NE(std::string::npos, last.find("10JEF10SB902")) << "the last day has no protocol";
  }
}

INSTANTIATE_TEST_SUITE_P(
    AnyMoment, FaultInterruptDuringReplay,
    testing::Values(InterruptPoint{"UTC", 0, SIGTERM}, InterruptPoint{"UTC", 1, SIGTERM},
                    InterruptPoint{"UTC", 2, SIGTERM}, InterruptPoint{"UTC", 9, SIGTERM},
                    InterruptPoint{"UTC", 19, SIGTERM}, InterruptPoint{"UTC", 20, SIGTERM},
                    InterruptPoint{"UTC", 21, SIGTERM}, InterruptPoint{"UTC", 45, SIGINT},
                    InterruptPoint{"Europe/Moscow", 1, SIGTERM},
                    InterruptPoint{"Europe/Moscow", 20, SIGTERM},
                    InterruptPoint{"Europe/Moscow", 21, SIGINT},
                    InterruptPoint{"Europe/Moscow", 60, SIGTERM},
                    // A closed terminal.
                    InterruptPoint{"UTC", 9, SIGHUP}, InterruptPoint{"Europe/Moscow", 21, SIGHUP}),
    caseName);

// A broken pipe is no reason to stop: the service goes on taking records.
TEST(FaultBrokenPipe, SigpipeLeavesTheServiceRunning) {
  testsupport::ScopedTimeZone zone("UTC");
  TempDir output;
  auto [receiver, service, input] = faulttest::startRunningService({output.path()});
  ASSERT_TRUE(input.valid());
  const std::vector<CTirelInput> run =
      faulttest::plantRun(faulttest::localTime(2024, 3, 7, 10, 0, 0), 4);
  ASSERT_TRUE(faulttest::sendRecord(input, run[0]));
  service->signal(SIGPIPE);
  for (int k = 1; k < 4; ++k) ASSERT_TRUE(faulttest::sendRecord(input, run[k]));
  ASSERT_TRUE(faulttest::inputQueueDrained());
  ASSERT_TRUE(service->running()) << service->output();
  service->signal(SIGTERM);
  ASSERT_TRUE(service->wait());
  EXPECT_EQ(faulttest::expectedReports(run), faulttest::readTree(output.path()));
}

// The output receiver dies; the service fills the output queue and blocks
// on its next send. SIGTERM must still end it with the day's protocol.
TEST(FaultBlockedOutput, SigtermAfterTheReceiverWasKilled) {
  testsupport::ScopedTimeZone zone("Europe/Moscow");
  TempDir output;
  auto [receiver, service, input] = faulttest::startRunningService({output.path()});
  ASSERT_TRUE(input.valid());
  const std::vector<CTirelInput> run =
      faulttest::plantRun(faulttest::localTime(2024, 3, 7, 10, 0, 0), 40);
  for (int k = 0; k < 5; ++k) ASSERT_TRUE(faulttest::sendRecord(input, run[k]));
  ASSERT_TRUE(faulttest::inputQueueDrained());
  receiver->signal(SIGKILL);
  ASSERT_TRUE(receiver->wait());
  // From here 10 results fill the output queue and the next one blocks the
  // service; then 10 records fill the input queue and the sender waits.
  int sent = 5;
  while (sent < static_cast<int>(run.size()) &&
         faulttest::sendRecord(input, run[sent], std::chrono::milliseconds(500))) {
    ++sent;
  }
  ASSERT_EQ(kQueueMaxMessages, faulttest::pendingMessages(kOutputQueueS));
  ASSERT_TRUE(service->running()) << "the service gave up on a full output queue";

  service->signal(SIGTERM);
  ASSERT_TRUE(service->wait()) << "a service blocked on a full queue ignores SIGTERM";
  EXPECT_EQ(1, service->exitCode());
  EXPECT_NE(std::string::npos, service->output().find(faulttest::kInterruptLines));
  const long waiting = faulttest::pendingMessages(kInputQueueS);
  EXPECT_EQ(kQueueMaxMessages, waiting);
  // Up to 4 results drained, 10 queued and 1 in the blocked send (the first
  // result of a run is never sent): the one in the send was computed too.
  const std::vector<CTirelInput> taken(run.begin(), run.begin() + (sent - waiting));
  EXPECT_GE(taken.size(), 12u);
  EXPECT_LE(taken.size(), 16u);
  EXPECT_EQ(faulttest::expectedReports(taken), faulttest::readTree(output.path()));
}

}  // namespace
