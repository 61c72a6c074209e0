// How a program whose messages are its own says that a queue cannot be used:
// one line naming the queue and why, for a queue it may not open and for one
// another user could reach.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "common/message_queue.h"
#include "common/queue_records.h"
#include "common/testing/queue_probe.h"

namespace {

constexpr const char* kQueue = "/steamgen_explain_test";

TEST(OpenQueueOrExplain, SaysWhyAQueueCannotBeUsed) {
  mq_unlink(kQueue);
  std::string failure = "left over";

  // Not there, and not to be created.
  CQueueDescriptor missing = openQueueOrExplain(kQueue, O_RDONLY, kInputMessageSize, failure);
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(std::string("cannot open queue ") + kQueue + ": No such file or directory", failure);

  // Open to every user: refused with its owner and mode, as every program says it.
  CQueueDescriptor planted = testsupport::plantQueueOpenToAll(kQueue);
  ASSERT_TRUE(planted.valid());
  CQueueDescriptor open = openQueueOrExplain(kQueue, O_RDONLY, kInputMessageSize, failure);
  EXPECT_FALSE(open.valid());
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ(0u, failure.find(std::string("queue ") + kQueue + " refused: owner uid ")) << failure;
  EXPECT_NE(std::string::npos, failure.find(", mode 0666 ")) << failure;
  mq_unlink(kQueue);

  // Made as the system makes its queues: usable, nothing to say.
  CQueueDescriptor made =
      openQueueOrExplain(kQueue, O_RDONLY | O_CREAT, kInputMessageSize, failure);
  EXPECT_TRUE(made.valid());
  EXPECT_EQ("", failure);
  mq_unlink(kQueue);
}

}  // namespace
