// emulation_control as a process. The watched processes are short-lived
// children of the test, reaped while it waits (a process that took a reaped
// pid, and a zombie, are in watchdog_pid_namespace_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <initializer_list>
#include <string>

#include "common/queue_records.h"
#include "common/testing/fresh_queues_test.h"
#include "common/testing/process_runner.h"
#include "common/testing/queue_probe.h"

namespace {

using testsupport::ChildProcess;
using testsupport::queueExists;
using testsupport::waitUntil;
using namespace std::chrono_literals;

const std::string kControl = EMULATION_CONTROL_BIN;

std::string pidOf(const ChildProcess &process) { return std::to_string(process.pid()); }

// Waits for the watchdog to end, reaping the watched children meanwhile,
// then for the watched children (the last SIGKILL may still be landing).
bool waitForControl(ChildProcess &control, std::initializer_list<ChildProcess *> watched,
                    std::chrono::milliseconds timeout = 20s) {
  const bool controlEnded = waitUntil(
      [&] {
        for (ChildProcess *process : watched) process->running();
        return !control.running();
      },
      timeout);
  return controlEnded && waitUntil([&] {
           for (ChildProcess *process : watched) {
             if (process->running()) return false;
           }
           return true;
         });
}

// Stands for samples the service never took: kept open by the test so that
// the drain can be seen even after the name is gone.
class StaleSamples {
 public:
  explicit StaleSamples(int count)
      : queue_(openQueue(kInputQueueS, O_RDWR | O_CREAT | O_NONBLOCK, kInputMessageSize)) {
    CTirelInput sample{};
    for (int i = 0; i < count; ++i) testsupport::sendBytes(queue_, &sample, sizeof sample);
  }
  long waiting() const { return testsupport::pendingOn(queue_); }

 private:
  CQueueDescriptor queue_;
};

using EmulationControlTest = testsupport::FreshQueuesTest;

TEST_F(EmulationControlTest, RefusesBadCommandLinesBeforeSignallingAnything) {
  ChildProcess bystander({"/bin/sleep", "30"});
  const std::string live = pidOf(bystander);
  struct Case {
    std::vector<std::string> words;
    std::string reason;
  };
  const Case cases[] = {
      {{"input_provider", live}, "not a process id: \"input_provider\""},
      {{live, "a", "0", "b"}, "not a process id: \"0\""},
      {{live, "a", "-1", "b"}, "not a process id: \"-1\""},
      {{"+12", "a"}, "not a process id: \"+12\""},
      {{"12x", "a"}, "not a process id: \"12x\""},
      {{"", "a"}, "not a process id: \"\""},
      {{"99999999999", "a"}, "not a process id: \"99999999999\""},
      {{live, "a", live, "b", live, "c", live, "d"}, "at most 3 processes can be watched, 4 given"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> argv{kControl};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    ChildProcess control(argv);
    ASSERT_TRUE(control.wait());
    EXPECT_EQ(1, control.exitCode());
    EXPECT_EQ("incorrect input parameters\n" + c.reason + "\nusage:\n" + kControl +
                  " pid name [pid name [pid name]]\n",
              control.output());
    EXPECT_TRUE(bystander.running());
  }
}

// The replay ends first: it is shown as exited, the other two get SIGTERM,
// and the samples the service never took are discarded with the queue name.
TEST_F(EmulationControlTest, FirstExitStopsTheOthersAndDrainsTheInputQueue) {
  const StaleSamples stale(4);
  // The replay ends when the test writes a line into its pipe: once the
  // watchdog has shown a second tick with all three running.
  testsupport::TempDir folder;
  const std::string end = folder / "end";
  ASSERT_EQ(0, ::mkfifo(end.c_str(), 0600));
  ChildProcess replay({"/bin/sh", "-c", "read line <\"$0\"", end});
  ChildProcess service({"/bin/sleep", "60"});
  ChildProcess receiver({"/bin/sleep", "60"});
  ChildProcess control({kControl, pidOf(replay), "input_provider", pidOf(service), "stress_service",
                        pidOf(receiver), "output_receiver"});
  ASSERT_TRUE(control.waitForOutput("[ time : 1 ]")) << control.output();
  testsupport::writeFile(end, "\n");
  ASSERT_TRUE(waitForControl(control, {&replay, &service, &receiver}));

  EXPECT_EQ(0, control.exitCode());
  EXPECT_EQ(0, replay.exitCode());
  EXPECT_EQ(128 + SIGTERM, service.exitCode());
  EXPECT_EQ(128 + SIGTERM, receiver.exitCode());
  EXPECT_EQ(0, stale.waiting());
  EXPECT_FALSE(queueExists(kInputQueueS));

  const std::string r = pidOf(replay), s = pidOf(service), o = pidOf(receiver);
  std::string expected = "watching for proccess input_provider with pid " + r +
                         "\nwatching for proccess stress_service with pid " + s +
                         "\nwatching for proccess output_receiver with pid " + o + "\n\n";
  // One line per second while all three run, then the line that shows the
  // replay gone, with the same tick as the check that found it.
  const std::string output = control.output();
  const std::string running = "\r[ " + r + " : ok ] [ " + s + " : ok ] [ " + o + " : ok ] ";
  unsigned long tick = 0;
  for (; output.find(running + "[ time : " + std::to_string(tick) + " ]") != std::string::npos;
       ++tick) {
    expected += running + "[ time : " + std::to_string(tick) + " ]";
  }
  EXPECT_GE(tick, 1u);
  expected += "\r[ " + r + " : exited ] [ " + s + " : ok ] [ " + o +
              " : ok ] [ time : " + std::to_string(tick) + " ]\n\nproccess " + r +
              " has exited\nshutting down the rest of processes and finishing "
              "emulation, please "
              "wait\n";
  EXPECT_EQ(expected, output);
}

// Ctrl-C while watching two processes (the unpaired fifth word is ignored).
TEST_F(EmulationControlTest, InterruptStopsEveryoneAndDrains) {
  const StaleSamples stale(2);
  ChildProcess service({"/bin/sleep", "60"});
  ChildProcess receiver({"/bin/sleep", "60"});
  ChildProcess control(
      {kControl, pidOf(service), "stress_service", pidOf(receiver), "output_receiver", "7"});
  ASSERT_TRUE(control.waitForOutput("[ time : 1 ]"));
  control.signal(SIGINT);
  ASSERT_TRUE(waitForControl(control, {&service, &receiver}));

  EXPECT_EQ(0, control.exitCode());
  EXPECT_EQ(128 + SIGTERM, service.exitCode());
  EXPECT_EQ(128 + SIGTERM, receiver.exitCode());
  EXPECT_EQ(0, stale.waiting());
  EXPECT_FALSE(queueExists(kInputQueueS));
  const std::string running = "[ " + pidOf(service) + " : ok ] [ " + pidOf(receiver) + " : ok ] ";
  EXPECT_EQ("watching for proccess stress_service with pid " + pidOf(service) +
                "\nwatching for proccess output_receiver with pid " + pidOf(receiver) + "\n\n\r" +
                running + "[ time : 0 ]\r" + running +
                "[ time : 1 ]\n\ninterrupt received\nshutting down the all "
                "processes and "
                "finishing emulation, please wait\n",
            control.output());
}

// With nothing to watch, only the tick is shown until Ctrl-C; the shutdown
// then only drains and removes the queue.
TEST_F(EmulationControlTest, NothingWatchedRunsUntilInterrupt) {
  const StaleSamples stale(1);
  ChildProcess control({kControl});
  ASSERT_TRUE(control.waitForOutput("\r[ time : 0 ]"));
  control.signal(SIGINT);
  ASSERT_TRUE(control.wait());
  EXPECT_EQ(0, control.exitCode());
  EXPECT_EQ(0, stale.waiting());
  EXPECT_FALSE(queueExists(kInputQueueS));
  EXPECT_EQ(0u, control.output().find("\n\r[ time : 0 ]"));
}

// A process that ignores SIGTERM is killed once the grace period is over.
TEST_F(EmulationControlTest, KillsAProcessThatIgnoresSigtermAfterTheGracePeriod) {
  ChildProcess replay({"/bin/sleep", "0.2"});
  ChildProcess::Options stubborn;
  stubborn.ignoreSigterm = true;
  ChildProcess service({"/bin/sleep", "60"}, stubborn);
  ChildProcess control(
      {kControl, pidOf(replay), "input_provider", pidOf(service), "stress_service"});
  ASSERT_TRUE(waitUntil([&] {
    replay.running();
    return control.output().find("has exited") != std::string::npos;
  }));
  const auto shutdownStart = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitForControl(control, {&replay, &service}, 20s));
  const auto shutdownTime = std::chrono::steady_clock::now() - shutdownStart;

  EXPECT_EQ(0, control.exitCode());
  EXPECT_EQ(128 + SIGKILL, service.exitCode());
  EXPECT_GE(shutdownTime, 9s);
  const std::string output = control.output();
  const std::string line =
      "please wait\nprocess with pid " + pidOf(service) + " is not responding, force quitting it\n";
  EXPECT_NE(std::string::npos, output.find(line)) << output;
  EXPECT_EQ(output.size(), output.find(line) + line.size());
}

}  // namespace
