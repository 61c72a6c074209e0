// A process handle addresses its own process and nothing else, before and
// after that process ends.
#include "common/process_handle.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "common/testing/process_runner.h"

namespace {

using testsupport::ChildProcess;
using testsupport::waitUntil;

TEST(ProcessHandle, IdsThatNameTheCallerOrAGroupGiveNoHandle) {
  for (const pid_t pid : {0, -1, -getpgrp()}) {
    SCOPED_TRACE(pid);
    const CProcessHandle handle(pid);
    EXPECT_FALSE(handle.valid());
    EXPECT_TRUE(handle.hasEnded());
    EXPECT_FALSE(handle.signal(0));
  }
}

TEST(ProcessHandle, FollowsItsProcessThroughItsEnd) {
  ChildProcess child({"/bin/sleep", "60"});
  const CProcessHandle handle(child.pid());
  ASSERT_TRUE(handle.valid());
  EXPECT_FALSE(handle.hasEnded());
  EXPECT_TRUE(handle.signal(0));

  ASSERT_TRUE(handle.signal(SIGTERM));
  // Ended but not reaped yet: a zombie counts as ended.
  EXPECT_TRUE(waitUntil([&] { return handle.hasEnded(); }));
  ASSERT_TRUE(child.wait());
  EXPECT_EQ(128 + SIGTERM, child.exitCode());
  EXPECT_TRUE(handle.hasEnded());
  EXPECT_FALSE(handle.signal(0));
  EXPECT_FALSE(CProcessHandle(child.pid()).valid());
}

}  // namespace
