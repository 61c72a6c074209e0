// output_receiver as a process, against real queues in a private namespace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/queue_records.h"
#include "common/testing/fresh_queues_test.h"
#include "common/testing/process_runner.h"
#include "common/testing/queue_probe.h"

namespace {

using testsupport::ChildProcess;
using testsupport::createQueue;
using testsupport::queueAttributes;
using testsupport::queueExists;
using testsupport::sendBytes;
using testsupport::waitUntil;

const std::string kReceiver = OUTPUT_RECEIVER_BIN;

using OutputReceiverTest = testsupport::FreshQueuesTest;

TEST_F(OutputReceiverTest, RefusesAnyArgument) {
  ChildProcess receiver({kReceiver, "extra"});
  ASSERT_TRUE(receiver.wait());
  EXPECT_EQ(1, receiver.exitCode());
  EXPECT_EQ("incorrect input parameters\nusage:\n" + kReceiver + "\n", receiver.output());
  EXPECT_FALSE(queueExists(kOutputQueueS));
}

// Started before the service: it creates the queue the service then opens,
// keeps it empty however much arrives, and SIGTERM leaves the name behind.
TEST_F(OutputReceiverTest, CreatesQueueDrainsRecordsAndLeavesNameOnSigterm) {
  ChildProcess receiver({kReceiver});
  ASSERT_TRUE(receiver.waitForOutput("Output receiver: started\n"));
  ASSERT_TRUE(waitUntil([] { return queueExists(kOutputQueueS); }));
  const auto attributes = queueAttributes(kOutputQueueS);
  ASSERT_TRUE(attributes.has_value());
  EXPECT_EQ(kOutputMessageSizeS, attributes->mq_msgsize);
  EXPECT_EQ(kQueueMaxMessages, attributes->mq_maxmsg);

  // Three times the queue's capacity: only a reader keeps room for them.
  const auto service = createQueue(kOutputQueueS, kOutputMessageSizeS);
  ASSERT_TRUE(service.valid());
  CTirelOutputS record{};
  for (int i = 0; i < 3 * kQueueMaxMessages; ++i) {
    record.time.tv_sec = i;
    ASSERT_TRUE(waitUntil([&] { return sendBytes(service, &record, sizeof record); })) << i;
  }
  ASSERT_TRUE(waitUntil([] { return queueAttributes(kOutputQueueS)->mq_curmsgs == 0; }));
  EXPECT_TRUE(receiver.running());

  receiver.signal(SIGTERM);
  ASSERT_TRUE(receiver.wait());
  EXPECT_EQ(128 + SIGTERM, receiver.exitCode());
  EXPECT_EQ("Output receiver: started\n", receiver.output());
  EXPECT_TRUE(queueExists(kOutputQueueS));
}

// A queue that carries something other than whole CTirelOutputS records ends
// the receiver with a failure: the line, the name removed, status 1.
TEST_F(OutputReceiverTest, ForeignRecordsEndTheRunAsAFailure) {
  struct Case {
    const char* what;
    long queueMessageSize;
    std::size_t sentBytes;
    int expectedErrno;
  };
  const Case cases[] = {
      {"queue made for bigger messages", kOutputMessageSizeS + 8, kOutputMessageSizeS, EMSGSIZE},
      {"short record", kOutputMessageSizeS, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mq_unlink(kOutputQueueS);
    const auto service = createQueue(kOutputQueueS, c.queueMessageSize);
    ASSERT_TRUE(service.valid());
    const std::string bytes(c.sentBytes, 'x');
    ASSERT_TRUE(sendBytes(service, bytes.data(), bytes.size()));

    ChildProcess receiver({kReceiver});
    ASSERT_TRUE(receiver.wait());
    EXPECT_EQ(1, receiver.exitCode());
    EXPECT_EQ("Output receiver: started\nOutput_receiver: mq_receive failed, errno: " +
                  std::to_string(c.expectedErrno) + "\n",
              receiver.output());
    EXPECT_FALSE(queueExists(kOutputQueueS));
  }
}

// No room to create the queue: the failure line with the number, status 1.
TEST_F(OutputReceiverTest, ReportsAQueueThatCannotBeCreated) {
  ChildProcess receiver({"/usr/bin/prlimit", "--msgqueue=0", "--", kReceiver});
  ASSERT_TRUE(receiver.wait());
  EXPECT_EQ(1, receiver.exitCode());
  EXPECT_EQ("Output receiver: started\nOutput_receiver: mq_open failed, errno: " +
                std::to_string(EMFILE) + "\n",
            receiver.output());
  EXPECT_FALSE(queueExists(kOutputQueueS));
}

}  // namespace
