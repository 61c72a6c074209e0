// emulation_control against pids that change hands. Each test is pid 1 of a
// private pid namespace (scripts/in_pid_namespace.sh): it stands in for init
// and chooses the pid of the next process it starts, so a watched pid can be
// given to another process the moment it is freed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/pid_namespace.h"
#include "common/testing/process_runner.h"

namespace {

using testsupport::ChildProcess;
using testsupport::giveNextProcessPid;
using testsupport::inPrivatePidNamespace;
using testsupport::readFile;
using testsupport::waitUntil;
using namespace std::chrono_literals;

const std::string kControl = EMULATION_CONTROL_BIN;
const char kNoNamespace[] = "needs a private pid namespace (root, unshare --pid --mount-proc)";

std::string pidOf(const ChildProcess& process) { return std::to_string(process.pid()); }

// A process that takes a pid just freed; nothing else starts in between.
std::unique_ptr<ChildProcess> startWithPid(pid_t pid) {
  if (!giveNextProcessPid(pid)) return nullptr;
  return std::make_unique<ChildProcess>(std::vector<std::string>{"/bin/sleep", "60"});
}

// The test is init here: a SIGTERM sent to pid 1 lands in this handler.
volatile sig_atomic_t g_sigtermsToInit = 0;

class SigtermsToInit {
 public:
  SigtermsToInit() {
    struct sigaction count {};
    count.sa_handler = [](int) { g_sigtermsToInit = g_sigtermsToInit + 1; };
    sigemptyset(&count.sa_mask);
    sigaction(SIGTERM, &count, &previous_);
    g_sigtermsToInit = 0;
  }
  ~SigtermsToInit() { sigaction(SIGTERM, &previous_, nullptr); }
  int count() const { return g_sigtermsToInit; }

 private:
  struct sigaction previous_ {};
};

TEST(WatchdogPids, RefusesInitAndItselfBeforeSignallingAnything) {
  if (!inPrivatePidNamespace()) GTEST_SKIP() << kNoNamespace;
  const SigtermsToInit init;
  ChildProcess bystander({"/bin/sleep", "30"});
  const std::string live = pidOf(bystander);
  // Far enough ahead to be free; the watchdog is started with it.
  const pid_t own = bystander.pid() + 100;
  struct Case {
    std::vector<std::string> words;
    std::string reason;
  };
  const Case cases[] = {
      {{"1", "init"}, "not a process to watch: \"1\" (the init process)"},
      {{live, "a", "001", "init"}, "not a process to watch: \"001\" (the init process)"},
      {{std::to_string(own), "self"},
       "not a process to watch: \"" + std::to_string(own) + "\" (emulation_control itself)"},
      {{live, "a", std::to_string(own), "self"},
       "not a process to watch: \"" + std::to_string(own) + "\" (emulation_control itself)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> argv{kControl};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    ASSERT_TRUE(giveNextProcessPid(own));
    ChildProcess control(argv);
    ASSERT_EQ(own, control.pid());
    ASSERT_TRUE(control.wait(5s)) << control.output();
    EXPECT_EQ(1, control.exitCode());
    EXPECT_EQ("incorrect input parameters\n" + c.reason + "\nusage:\n" + kControl +
                  " pid name [pid name [pid name]]\n",
              control.output());
    EXPECT_TRUE(bystander.running());
    EXPECT_EQ(0, init.count());
  }
}

// The replay ends and its pid goes to another process before the next check;
// then, during the grace period that a receiver ignoring SIGTERM keeps open,
// the stopped service's pid goes to another process too. Neither newcomer is
// signalled, and the end of the replay is still seen.
TEST(WatchdogPids, NeverSignalsAProcessThatTookAWatchedPid) {
  if (!inPrivatePidNamespace()) GTEST_SKIP() << kNoNamespace;
  ChildProcess replay({"/bin/sleep", "60"});
  ChildProcess service({"/bin/sleep", "60"});
  ChildProcess::Options stubborn;
  stubborn.ignoreSigterm = true;
  ChildProcess receiver({"/bin/sleep", "60"}, stubborn);
  ChildProcess control({kControl, pidOf(replay), "input_provider", pidOf(service), "stress_service",
                        pidOf(receiver), "output_receiver"});
  ASSERT_TRUE(control.waitForOutput("[ time : 0 ]"));

  replay.signal(SIGKILL);
  ASSERT_TRUE(replay.wait());
  const auto replayNewcomer = startWithPid(replay.pid());
  ASSERT_TRUE(replayNewcomer);
  ASSERT_EQ(replay.pid(), replayNewcomer->pid());
  ASSERT_TRUE(control.waitForOutput("proccess " + pidOf(replay) + " has exited", 5s))
      << control.output();

  ASSERT_TRUE(service.wait(5s));
  EXPECT_EQ(128 + SIGTERM, service.exitCode());
  const auto serviceNewcomer = startWithPid(service.pid());
  ASSERT_TRUE(serviceNewcomer);
  ASSERT_EQ(service.pid(), serviceNewcomer->pid());

  ASSERT_TRUE(control.wait(20s));
  ASSERT_TRUE(receiver.wait(5s));
  EXPECT_EQ(0, control.exitCode());
  EXPECT_EQ(128 + SIGKILL, receiver.exitCode());
  EXPECT_TRUE(replayNewcomer->running());
  EXPECT_TRUE(serviceNewcomer->running());
  const std::string output = control.output();
  EXPECT_NE(std::string::npos, output.find("process with pid " + pidOf(receiver) + " is not"));
  EXPECT_EQ(std::string::npos, output.find("process with pid " + pidOf(service) + " is not"));
}

// A watched process that has ended but that its parent has not reaped still
// answers the null signal; it must be seen as exited all the same.
TEST(WatchdogPids, SeesAnUnreapedProcessAsExitedWithinTwoTicks) {
  ChildProcess zombie({"/bin/sleep", "0.3"});  // not reaped until the watchdog is done
  ChildProcess service({"/bin/sleep", "60"});
  ChildProcess control(
      {kControl, pidOf(zombie), "input_provider", pidOf(service), "stress_service"});
  ASSERT_TRUE(control.waitForOutput("proccess " + pidOf(zombie) + " has exited", 5s))
      << control.output();
  // Still a zombie: the third field of its stat line is its state.
  const std::string stat = readFile("/proc/" + pidOf(zombie) + "/stat");
  EXPECT_NE(std::string::npos, stat.find(") Z ")) << stat;

  const std::string output = control.output();
  const std::string shown = "\r[ " + pidOf(zombie) + " : exited ] [ " + pidOf(service) + " : ok ] ";
  bool seenInTime = false;
  for (int tick = 0; tick <= 2; ++tick) {
    seenInTime |=
        output.find(shown + "[ time : " + std::to_string(tick) + " ]") != std::string::npos;
  }
  EXPECT_TRUE(seenInTime) << output;
  ASSERT_TRUE(waitUntil([&] {
    service.running();
    return !control.running();
  }));
  EXPECT_EQ(0, control.exitCode());
  EXPECT_EQ(128 + SIGTERM, service.exitCode());
}

}  // namespace
