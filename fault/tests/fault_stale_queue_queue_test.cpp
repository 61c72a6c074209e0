// Queues left behind by an earlier crashed run, with other attributes than
// this system makes. An existing queue keeps its attributes when opened, so
// every program must notice the mismatch at its first transfer, say so, and
// end (or go on with its next file) instead of hanging or sending garbage.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "common/testing/queue_probe.h"
#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

TEST(FaultStaleQueue, InputQueueWithLargerMessagesStopsTheServiceAtOnce) {
  testsupport::ScopedTimeZone zone("UTC");
  CQueueDescriptor stale = testsupport::createQueue(kInputQueueS, 1024);
  ASSERT_TRUE(stale.valid());
  TempDir output;
  auto service = faulttest::startService({output.path()});
  ASSERT_TRUE(service->wait()) << "the service waits on a queue it can never read";
  EXPECT_EQ(1, service->exitCode());
  EXPECT_NE(std::string::npos,
            service->output().find("Input_receiver: mq_receive failed, error: Message too long"))
      << service->output();
  EXPECT_TRUE(faulttest::readTree(output.path()).empty());
}

TEST(FaultStaleQueue, InputQueueWithSmallerMessagesFailsEachSendOfTheReplay) {
  CQueueDescriptor stale = testsupport::createQueue(kInputQueueS, 256);
  ASSERT_TRUE(stale.valid());
  TempDir recording;
  const std::string block = "3600\n10JEA10FG909;1.5\n";
  testsupport::writeFile(recording / "qbx1_2018_08_20M.stress", block);
  testsupport::writeFile(recording / "qbx1_2018_08_20T.stress", "3600\n10JEC11FM901;2\n");
  testsupport::writeFile(recording / "qbx1_2018_08_21M.stress", block);
  testsupport::writeFile(recording / "qbx1_2018_08_21T.stress", "3600\n10JEC11FM901;2\n");
  ChildProcess replay({INPUT_PROVIDER_BIN, recording.path()});
  ASSERT_TRUE(replay.wait()) << "the replay hangs on a queue of the wrong size";
  const std::string lines = replay.output();
  std::size_t failures = 0;
  for (std::size_t at = lines.find("Failed to write data to mq"); at != std::string::npos;
       at = lines.find("Failed to write data to mq", at + 1)) {
    ++failures;
  }
  EXPECT_EQ(2u, failures) << lines;  // one per day: the rest of a day is skipped
  EXPECT_NE(std::string::npos, lines.find("failed to write sensors data to mq, errno = 90"));
  EXPECT_EQ(0, faulttest::pendingOn(stale));
}

TEST(FaultStaleQueue, OutputQueueWithSmallerMessagesEndsTheServiceWithItsReport) {
  testsupport::ScopedTimeZone zone("Europe/Moscow");
  CQueueDescriptor stale = testsupport::createQueue(kOutputQueueS, 128);
  ASSERT_TRUE(stale.valid());
  TempDir output;
  auto service = faulttest::startService({output.path()});
  ASSERT_TRUE(faulttest::serviceReady(*service)) << service->output();
  const std::vector<CTirelInput> run =
      faulttest::plantRun(faulttest::localTime(2024, 3, 7, 9, 0, 0), 5);
  CQueueDescriptor input = faulttest::openInputQueue();
  for (const CTirelInput& record : run) ASSERT_TRUE(faulttest::sendRecord(input, record));
  ASSERT_TRUE(service->wait()) << "the service hangs on an output queue of the wrong size";
  EXPECT_NE(std::string::npos,
            service->output().find(
                "Output_provider: failed to write output to mq, error: Message too long"))
      << service->output();
  // The second record's result was the first one sent: two records taken,
  // both in the protocol. (The orderly shutdown removed the queue's name;
  // the queue itself lives on while this test holds it.)
  EXPECT_EQ(3, faulttest::pendingOn(input));
  const std::vector<CTirelInput> taken(run.begin(), run.begin() + 2);
  EXPECT_EQ(faulttest::expectedReports(taken), faulttest::readTree(output.path()));
}

TEST(FaultStaleQueue, OutputQueueWithLargerMessagesStopsTheReceiver) {
  CQueueDescriptor stale = testsupport::createQueue(kOutputQueueS, kOutputMessageSizeSV);
  ASSERT_TRUE(stale.valid());
  CTirelOutputSV record{};
  ASSERT_TRUE(testsupport::sendBytes(stale, &record, sizeof record));
  auto receiver = faulttest::startOutputReceiver();
  ASSERT_TRUE(receiver->wait()) << "the receiver waits on a queue it can never read";
  EXPECT_EQ(1, receiver->exitCode());
  EXPECT_NE(std::string::npos, receiver->output().find("Output_receiver: mq_receive failed"))
      << receiver->output();
}

TEST(FaultStaleQueue, RecordsLeftInTheInputQueueAreTakenByTheNextRun) {
  testsupport::ScopedTimeZone zone("UTC");
  const std::vector<CTirelInput> run =
      faulttest::plantRun(faulttest::localTime(2024, 3, 7, 9, 0, 0), 6);
  {
    CQueueDescriptor input = faulttest::openInputQueue();
    for (const CTirelInput& record : run) ASSERT_TRUE(faulttest::sendRecord(input, record));
  }
  TempDir output;
  auto receiver = faulttest::startOutputReceiver();
  auto service = faulttest::startService({output.path()});
  ASSERT_TRUE(faulttest::inputQueueDrained());
  service->signal(SIGTERM);
  ASSERT_TRUE(service->wait());
  EXPECT_EQ(faulttest::expectedReports(run), faulttest::readTree(output.path()));
}

}  // namespace
