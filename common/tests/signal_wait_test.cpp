// The waits that let a program's signals in. Each test changes this
// process's signal mask and handler and restores them; CTest runs every
// test in a process of its own.
#include "common/signal_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_handled = 0;

struct Pipe {
  Pipe() {
    if (pipe(ends) != 0) ends[0] = ends[1] = -1;
  }
  ~Pipe() {
    for (int end : ends) {
      if (end >= 0) close(end);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int ends[2];
};

class SignalWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction record {};
    record.sa_handler = [](int) { g_handled = 1; };
    sigemptyset(&record.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR1, &record, &previousAction_));
    ASSERT_TRUE(signalWait_.blockOutsideWaits({SIGUSR1}));
    g_handled = 0;
  }
  void TearDown() override {
    sigprocmask(SIG_SETMASK, &signalWait_.maskBefore(), nullptr);
    sigaction(SIGUSR1, &previousAction_, nullptr);
  }

  CSignalWait signalWait_;

 private:
  struct sigaction previousAction_ {};
};

// The signal comes between a look at the flag and the wait: the wait must
// not sleep through it.
TEST_F(SignalWaitTest, ASignalThatCameBeforeTheWaitEndsIt) {
  EXPECT_EQ(0, sigismember(&signalWait_.maskBefore(), SIGUSR1));
  ASSERT_EQ(0, raise(SIGUSR1));
  EXPECT_EQ(0, g_handled);  // held back until the wait
  const auto start = Clock::now();
  EXPECT_EQ(CSignalWait::End::Signal, signalWait_.waitUntil(nullptr, 0, start + 5s));
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(1, g_handled);
}

TEST_F(SignalWaitTest, EndsAtTheDeadlineOrWhenADescriptorIsReady) {
  const Pipe channel;
  ASSERT_GE(channel.ends[0], 0);
  pollfd readable{channel.ends[0], POLLIN, 0};
  const auto start = Clock::now();
  EXPECT_EQ(CSignalWait::End::Deadline, signalWait_.waitUntil(&readable, 1, start + 50ms));
  EXPECT_GE(Clock::now() - start, 50ms);
  EXPECT_EQ(CSignalWait::End::Deadline, signalWait_.waitUntil(&readable, 1, start));

  ASSERT_EQ(1, write(channel.ends[1], "x", 1));
  EXPECT_EQ(CSignalWait::End::Ready, signalWait_.waitUntil(&readable, 1, Clock::now() + 5s));
}

}  // namespace
