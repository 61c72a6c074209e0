// replay_guard as a process: it must outlive the replay program until the
// service has taken every sample, and never leave a replay behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <string>

#include "common/message_queue.h"
#include "common/process_handle.h"
#include "common/queue_records.h"
#include "common/testing/fresh_queues_test.h"
#include "common/testing/process_runner.h"
#include "common/testing/queue_probe.h"

namespace {

using testsupport::ChildProcess;
using testsupport::queueAttributes;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::waitUntil;
using namespace std::chrono_literals;

const std::string kGuard = REPLAY_GUARD_BIN;

// The guard opens the input queue before it starts the program, so once its
// child exists the guard holds the queue.
pid_t waitForReplayOf(const ChildProcess &guard) {
  pid_t child = 0;
  const std::string children =
      "/proc/" + std::to_string(guard.pid()) + "/task/" + std::to_string(guard.pid()) + "/children";
  waitUntil([&] { return std::istringstream(readFile(children)) >> child ? true : false; });
  return child;
}

using ReplayGuardTest = testsupport::FreshQueuesTest;

TEST_F(ReplayGuardTest, RefusesAMissingProgram) {
  ChildProcess guard({kGuard});
  ASSERT_TRUE(guard.wait());
  EXPECT_EQ(1, guard.exitCode());
  EXPECT_EQ("incorrect input parameters\nusage:\n" + kGuard + " replay_program [argument...]\n",
            guard.output());
}

// A queue another user could reach is refused before any replay starts.
TEST_F(ReplayGuardTest, RefusesAQueueOpenToOthers) {
  CQueueDescriptor planted = testsupport::plantQueueOpenToAll(kInputQueueS);
  ASSERT_TRUE(planted.valid());
  TempDir folder;
  const std::string marker = folder / "started";
  ChildProcess guard({kGuard, "/bin/touch", marker});
  ASSERT_TRUE(guard.wait());
  EXPECT_EQ(1, guard.exitCode());
  EXPECT_EQ(0u, guard.output().find("replay_guard: queue /steamgen_input_mq_s refused: owner uid "))
      << guard.output();
  EXPECT_FALSE(testsupport::fileExists(marker));
}

// The replay has ended and removed the queue name, but samples still wait:
// the guard ends only when the service took the last one, with the replay's
// own status.
TEST_F(ReplayGuardTest, EndsWhenTheServiceTookTheLastSample) {
  CQueueDescriptor service(
      openQueue(kInputQueueS, O_RDWR | O_CREAT | O_NONBLOCK, kInputMessageSize));
  ASSERT_TRUE(service.valid());
  CTirelInput sample{};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(testsupport::sendBytes(service, &sample, sizeof sample));

  // The replay ends when the test writes a line into its pipe.
  TempDir folder;
  const std::string end = folder / "end";
  ASSERT_EQ(0, ::mkfifo(end.c_str(), 0600));
  ChildProcess guard({kGuard, "/bin/sh", "-c", "read line <\"$0\"; exit 3", end});
  const pid_t replay = waitForReplayOf(guard);
  ASSERT_GT(replay, 0);
  mq_unlink(kInputQueueS);  // as the replay does at its end
  testsupport::writeFile(end, "\n");
  ASSERT_TRUE(waitUntil([&] { return kill(replay, 0) != 0; }));
  // Reaped: the guard's next nap comes after a look at the queue (a guard
  // that ended with the replay never naps again).
  ASSERT_TRUE(
      waitUntil([&] { return !guard.running() || testsupport::sleepsIn(guard.pid(), "poll"); }));
  for (int taken = 0; taken < 3; ++taken) {
    EXPECT_TRUE(guard.running()) << "ended with samples waiting: " << 3 - taken;
    ASSERT_EQ(static_cast<ssize_t>(sizeof sample),
              mq_receive(service.get(), reinterpret_cast<char *>(&sample), sizeof sample, nullptr));
  }
  ASSERT_TRUE(guard.wait(5s));
  EXPECT_EQ(3, guard.exitCode());
  EXPECT_EQ("", guard.output());
}

// The watchdog's SIGTERM reaches the replay program too.
TEST_F(ReplayGuardTest, PassesSigtermOnToTheReplay) {
  ChildProcess guard({kGuard, "/bin/sleep", "60"});
  const pid_t replay = waitForReplayOf(guard);
  ASSERT_GT(replay, 0);
  guard.signal(SIGTERM);
  ASSERT_TRUE(guard.wait(5s));
  EXPECT_EQ(128 + SIGTERM, guard.exitCode());
  EXPECT_NE(0, kill(replay, 0));  // gone and reaped by the guard
}

// SIGKILL gives the guard no chance to pass anything on. The real replay,
// blocked on a full input queue that no service reads, must end with it
// instead of waiting there forever.
TEST_F(ReplayGuardTest, KilledGuardTakesTheReplayWithIt) {
  TempDir recording;
  ChildProcess generator(
      {MAKE_RECORDING_BIN, "--out", recording.path(), "--days", "1", "--step", "600"});
  ASSERT_TRUE(generator.wait());
  ASSERT_EQ(0, generator.exitCode()) << generator.errors();
  ChildProcess guard({kGuard, INPUT_PROVIDER_BIN, recording.path()});
  const CProcessHandle replay(waitForReplayOf(guard));
  ASSERT_TRUE(replay.valid());
  ASSERT_TRUE(waitUntil([] {
    const auto attributes = queueAttributes(kInputQueueS);
    return attributes && attributes->mq_curmsgs == attributes->mq_maxmsg;
  }));
  ASSERT_FALSE(replay.hasEnded());

  guard.signal(SIGKILL);
  ASSERT_TRUE(guard.wait(5s));
  EXPECT_EQ(128 + SIGKILL, guard.exitCode());
  EXPECT_TRUE(waitUntil([&] { return replay.hasEnded(); }, 5s)) << "the replay was left behind";
  replay.signal(SIGKILL);  // never leave one running after a failure
}

TEST_F(ReplayGuardTest, ReportsAProgramThatCannotStart) {
  ChildProcess guard({kGuard, "/nonexistent/input_provider", "dir"});
  ASSERT_TRUE(guard.wait());
  EXPECT_EQ(127, guard.exitCode());
  EXPECT_EQ(
      "replay_guard: cannot start /nonexistent/input_provider: No such "
      "file or directory\n",
      guard.output());
}

}  // namespace
