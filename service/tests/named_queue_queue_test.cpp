// The service's input endpoint when a replay removes or replaces the queue's
// name: it follows the name only once the queue it holds is empty.
#include "service/named_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mqueue.h>

#include "common/message_queue.h"
#include "common/queue_records.h"
#include "common/testing/queue_probe.h"

namespace {

constexpr const char* kName = "/named_queue_test";

bool send(const CQueueDescriptor& queue, double tag) {
  CTirelInput record{};
  record.valuesM[0] = tag;
  return testsupport::sendBytes(queue, &record, sizeof record);
}

// The tag of the next record, or -1 when none waits.
double receive(const CNamedQueue& queue) {
  CTirelInput record{};
  const timespec now{};
  if (mq_timedreceive(queue.descriptor(), reinterpret_cast<char*>(&record), sizeof record, nullptr,
                      &now) != static_cast<ssize_t>(sizeof record)) {
    return -1;
  }
  return record.valuesM[0];
}

// A replay that ended removed the name with its last samples still in the
// queue (the service was held up meanwhile): they are read before the name
// is made again, else they would be lost with the old queue.
TEST(NamedQueue, TakesWhatWaitsBeforeFollowingARemovedName) {
  mq_unlink(kName);
  CNamedQueue input(kName);
  ASSERT_TRUE(input.open(kName, O_RDONLY, sizeof(CTirelInput)));
  {
    CQueueDescriptor replay(mq_open(kName, O_WRONLY));
    ASSERT_TRUE(replay.valid());
    ASSERT_TRUE(send(replay, 1.0));
    ASSERT_TRUE(send(replay, 2.0));
  }
  ASSERT_EQ(0, mq_unlink(kName));

  EXPECT_FALSE(input.reopenIfReplaced());
  EXPECT_EQ(1.0, receive(input));
  EXPECT_FALSE(input.reopenIfReplaced());
  EXPECT_EQ(2.0, receive(input));
  // Empty now: the name is made again and a later replay reaches it.
  EXPECT_TRUE(input.reopenIfReplaced());
  CQueueDescriptor later(mq_open(kName, O_WRONLY));
  ASSERT_TRUE(later.valid());
  ASSERT_TRUE(send(later, 3.0));
  EXPECT_EQ(3.0, receive(input));
}

// The same when a new queue already took the name.
TEST(NamedQueue, TakesWhatWaitsBeforeFollowingAReplacedName) {
  mq_unlink(kName);
  CNamedQueue input(kName);
  ASSERT_TRUE(input.open(kName, O_RDONLY, sizeof(CTirelInput)));
  {
    CQueueDescriptor replay(mq_open(kName, O_WRONLY));
    ASSERT_TRUE(send(replay, 1.0));
  }
  ASSERT_EQ(0, mq_unlink(kName));
  const CQueueDescriptor next = testsupport::createQueue(kName, sizeof(CTirelInput));
  ASSERT_TRUE(next.valid());
  ASSERT_TRUE(send(next, 2.0));

  EXPECT_FALSE(input.reopenIfReplaced());
  EXPECT_EQ(1.0, receive(input));
  EXPECT_TRUE(input.reopenIfReplaced());
  EXPECT_EQ(2.0, receive(input));
}

}  // namespace
