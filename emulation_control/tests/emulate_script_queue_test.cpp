// scripts/emulate.sh as a user runs it, with the programs of this build.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"

namespace {

using testsupport::ChildProcess;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using namespace std::chrono_literals;

const std::string kScript = EMULATE_SCRIPT;

ChildProcess::Options scriptEnvironment() {
  ChildProcess::Options options;
  options.environment = {"EMULATE_BIN_DIR=" EMULATE_BIN_DIR, "TZ=UTC"};
  return options;
}

void generate(const TempDir& recording, const std::vector<std::string>& flags) {
  std::vector<std::string> argv{MAKE_RECORDING_BIN, "--out", recording.path()};
  argv.insert(argv.end(), flags.begin(), flags.end());
  ChildProcess generator(argv);
  ASSERT_TRUE(generator.wait(60s));
  ASSERT_EQ(0, generator.exitCode());
}

// The pids the watchdog was given, from its "watching for" lines.
std::vector<pid_t> watchedPids(const std::string& output) {
  std::vector<pid_t> pids;
  const std::string marker = " with pid ";
  for (const std::string& line : testsupport::lines(output)) {
    if (line.rfind("watching for proccess ", 0) == 0 && line.find(marker) != std::string::npos) {
      pids.push_back(std::stoi(line.substr(line.find(marker) + marker.size())));
    }
  }
  return pids;
}

TEST(EmulateScript, RunsARecordingAndSummarizesTheReports) {
  TempDir recording, output;
  generate(recording, {"--days", "2", "--step", "300"});
  ChildProcess script({kScript, recording.path(), output / "reports"}, scriptEnvironment());
  ASSERT_TRUE(script.wait(120s)) << script.output();
  const std::string text = script.output();
  EXPECT_EQ(0, script.exitCode()) << text << script.errors();

  EXPECT_NE(std::string::npos,
            text.find("Process file " + recording.path() + "/qbx1_2024_03_08M.stress\n"));
  EXPECT_NE(std::string::npos, text.find("Time from day start 23\n"));
  EXPECT_NE(std::string::npos,
            text.find("replay finished; every recorded sample reached the service\n"));
  const std::string reports = output / "reports";
  const std::string day1 = reports + "/qbx1_2024_03/qbx1_2024_03_07_TirelS.trl";
  EXPECT_NE(std::string::npos, text.find("daily reports in " + reports + ":\n  " + day1 + "\n"));
  EXPECT_NE(std::string::npos,
            text.find("2024-03-07: over the limit at the end of the day: 10JEC31SR901\n"));
  EXPECT_NE(std::string::npos, text.find("2 day(s) computed, 2 with nodes over the limit\n"))
      << text;
  EXPECT_TRUE(fileExists(reports + "/emulation_logs/stress_service.log"));

  const std::vector<pid_t> pids = watchedPids(text);
  ASSERT_EQ(3u, pids.size()) << text;
  for (pid_t pid : pids) EXPECT_NE(0, kill(pid, 0)) << pid;
}

// Ctrl-C: the watchdog stops the run, the service writes the day in hand.
TEST(EmulateScript, InterruptStopsTheRunAndKeepsTheDayInHand) {
  TempDir recording, output;
  generate(recording, {"--days", "1", "--step", "1"});
  ChildProcess script({kScript, recording.path(), output.path()}, scriptEnvironment());
  ASSERT_TRUE(script.waitForOutput("Time from day start 2\n", 60s)) << script.output();
  script.signal(SIGINT);
  ASSERT_TRUE(script.wait(60s));
  const std::string text = script.output();
  EXPECT_EQ(130, script.exitCode()) << text;
  EXPECT_NE(std::string::npos, text.find("interrupt received\n"));
  EXPECT_NE(
      std::string::npos,
      text.find("emulation interrupted; the service wrote the protocol of the day in hand\n"));
  EXPECT_NE(std::string::npos, text.find("1 day(s) computed")) << text;
  EXPECT_NE(std::string::npos,
            readFile(output / "emulation_logs/stress_service.log").find("interrupt received"));
  EXPECT_TRUE(fileExists(output / "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl"));
  for (pid_t pid : watchedPids(text)) EXPECT_NE(0, kill(pid, 0)) << pid;
}

TEST(EmulateScript, RefusesWhatItCannotRun) {
  TempDir empty;
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, "usage: " + kScript + " [RECORDING_DIR] [OUTPUT_DIR]\n"},
      {{"--help"}, "usage: " + kScript + " [RECORDING_DIR] [OUTPUT_DIR]\n"},
      {{empty / "missing"}, "emulate: " + (empty / "missing") + " is not a folder\n"},
      {{empty.path()}, "emulate: no recorded days (qbx1*M.stress) in " + empty.path() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> argv{kScript};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ChildProcess script(argv, scriptEnvironment());
    ASSERT_TRUE(script.wait(30s));
    EXPECT_EQ(1, script.exitCode());
    EXPECT_EQ(c.message, script.errors());
  }
}

}  // namespace
