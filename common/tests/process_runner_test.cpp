// The child process runner that the tests and the end-to-end measurement
// share: how a child's end is told, where its console goes, and that no
// child outlives its owner.
#include "common/testing/process_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "common/file_descriptor.h"

namespace {

using testsupport::ChildProcess;

TEST(ChildProcess, TellsHowTheChildEnded) {
  struct Case {
    std::vector<std::string> argv;
    int exitCode;
  };
  const Case cases[] = {
      {{"/bin/sh", "-c", "exit 0"}, kExitSuccess},
      {{"/bin/sh", "-c", "exit 3"}, 3},
      {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
      {{"/nonexistent/program"}, kExitExecFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    ChildProcess child(c.argv);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait());
    EXPECT_TRUE(child.exited());
    EXPECT_EQ(c.exitCode, child.exitCode());
    EXPECT_FALSE(child.running());
  }
}

// The measurement sends both streams of a program to one log; then the
// capture files stay empty, and the child's cost is read once it ended.
TEST(ChildProcess, ConsoleGoesToTheGivenDescriptorWhenOneIsGiven) {
  const testsupport::TempDir folder;
  const std::string log = folder / "console.log";
  const CFileDescriptor logFd(::open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(logFd.valid());
  ChildProcess::Options options;
  options.outputFd = logFd.get();
  ChildProcess child(
      {"/bin/sh", "-c", "echo out; echo err >&2; i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done"},
      options);
  child.waitToEnd();
  EXPECT_EQ(0, child.exitCode());
  EXPECT_EQ("out\nerr\n", testsupport::readFile(log));
  EXPECT_EQ("", child.output());
  EXPECT_EQ("", child.errors());
  EXPECT_GT(child.cpuSeconds(), 0.0);
  EXPECT_GT(child.contextSwitches(), 0);
}

TEST(ChildProcess, OwnerEndingKillsAndReapsARunningChild) {
  pid_t pid = -1;
  {
    ChildProcess child({"/bin/sleep", "30"});
    pid = child.pid();
    ASSERT_TRUE(child.running());
    EXPECT_FALSE(child.wait(std::chrono::milliseconds(50)));
  }
  // Reaped, not a zombie: the pid is gone altogether.
  EXPECT_EQ(-1, ::kill(pid, 0));
  EXPECT_EQ(ESRCH, errno);
}

}  // namespace
