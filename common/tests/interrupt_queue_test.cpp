// The interrupt must end a queue wait, including one that starts after the
// signal came. Installs the service's handler in this test process, so each
// case runs in a process of its own under CTest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/interrupt_signal.h"
#include "common/message_queue.h"
#include "common/queue_records.h"
#include "common/testing/process_runner.h"

namespace {

QueueOpResult receiveFrom(const CQueueDescriptor& queue,
                          const std::chrono::steady_clock::time_point* deadline = nullptr) {
  CTirelInput record;
  ssize_t received = 0;
  return runInterruptibly(
      queue.get(), POLLIN,
      [&] {
        return mq_timedreceive(queue.get(), reinterpret_cast<char*>(&record), sizeof record,
                               nullptr, &kNoWait);
      },
      &received, deadline);
}

std::chrono::steady_clock::time_point in(std::chrono::milliseconds delay) {
  return std::chrono::steady_clock::now() + delay;
}
TEST(InterruptibleWait, SignalThatCameBeforeTheWaitIsNotLost) {
  mq_unlink(kInputQueueS);
  CQueueDescriptor queue(openQueue(kInputQueueS, O_RDWR | O_CREAT, kInputMessageSize));
  ASSERT_TRUE(queue.valid());
  ASSERT_TRUE(installInterruptHandler());
  // Blocked, so it stays pending, as for a signal between two samples.
  ASSERT_EQ(0, raise(SIGTERM));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(QueueOpResult::Interrupted, receiveFrom(queue));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(interruptRequested());
  mq_unlink(kInputQueueS);
}

TEST(InterruptibleWait, SignalDuringTheWaitEndsIt) {
  mq_unlink(kInputQueueS);
  CQueueDescriptor queue(openQueue(kInputQueueS, O_RDWR | O_CREAT, kInputMessageSize));
  ASSERT_TRUE(queue.valid());
  ASSERT_TRUE(installInterruptHandler());
  // The thread inherits the blocked mask, so the signal can only land in
  // the wait of this thread, and it comes once this thread waits.
  const pid_t waiter = gettid();
  std::thread signaller([waiter] {
    EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::sleepsIn(waiter, "poll"); }));
    kill(getpid(), SIGINT);
  });
  EXPECT_EQ(QueueOpResult::Interrupted, receiveFrom(queue));
  signaller.join();
  mq_unlink(kInputQueueS);
}

// The recorder's timed commits wait with a deadline: a record that comes
// before it is taken, an empty queue ends the wait at it, not earlier.
TEST(InterruptibleWait, DeadlineEndsAWaitThatNoRecordEnds) {
  mq_unlink(kInputQueueS);
  CQueueDescriptor queue(openQueue(kInputQueueS, O_RDWR | O_CREAT, kInputMessageSize));
  ASSERT_TRUE(queue.valid());
  ASSERT_TRUE(installInterruptHandler());

  const auto start = std::chrono::steady_clock::now();
  const auto soon = in(std::chrono::milliseconds(200));
  EXPECT_EQ(QueueOpResult::TimedOut, receiveFrom(queue, &soon));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

  // The record comes while the wait is on.
  const pid_t waiter = gettid();
  std::thread sender([&] {
    EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::sleepsIn(waiter, "poll"); }));
    CTirelInput record{};
    mq_send(queue.get(), reinterpret_cast<const char*>(&record), sizeof record, 0);
  });
  const auto later = in(std::chrono::seconds(10));
  EXPECT_EQ(QueueOpResult::Done, receiveFrom(queue, &later));
  sender.join();
  const auto past = in(std::chrono::milliseconds(-1));
  EXPECT_EQ(QueueOpResult::TimedOut, receiveFrom(queue, &past));
  EXPECT_FALSE(interruptRequested());
  mq_unlink(kInputQueueS);
}

}  // namespace
