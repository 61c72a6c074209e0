// A whole emulation run: a generated two-day recording goes through the
// replay (behind replay_guard), the service and the output receiver under the
// watchdog, as scripts/emulate.sh runs them. The run must end by itself once
// the replay is done, with every sample computed, every process gone, the
// input queue drained and removed, and the daily protocols showing the
// deviations the recording was made to cause.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/console_texts.h"
#include "common/queue_records.h"
#include "common/testing/process_runner.h"
#include "common/testing/queue_probe.h"

namespace {

using testsupport::ChildProcess;
using testsupport::fileExists;
using testsupport::lines;
using testsupport::queueExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::waitUntil;
using namespace std::chrono_literals;

struct Maximum {
  std::string time;
  double value;
};

// The mode-S protocol of one report file: the nodes listed as over their
// limit at the day's last sample, and the maxima table.
struct Protocol {
  std::vector<std::string> deviations;
  std::map<std::string, Maximum> maxima;
  std::size_t maximaLines = 0;
};

const std::string kHeading = "Зарегистрированные отклонения:";

Protocol parseProtocol(const std::string &text) {
  Protocol protocol;
  const std::vector<std::string> all = lines(text);
  int section = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == kHeading) {
      ++section;
      ++i;  // the column heading
      continue;
    }
    if (all[i].empty() || section == 0) continue;
    const std::string name = all[i].substr(0, all[i].find(' '));
    if (section == 1) {
      protocol.deviations.push_back(name);
    } else if (all[i].size() >= 55) {
      ++protocol.maximaLines;
      protocol.maxima[name] = {all[i].substr(30, 19), std::stod(all[i].substr(55))};
    }
  }
  return protocol;
}

// Copies the recorded block at `second` of one file as the only block of a
// new file, at second 0 of its day.
void writeSingleBlockDay(const std::string &from, const std::string &to, long second) {
  const std::vector<std::string> all = lines(readFile(from));
  std::string block = "0\n";
  bool inside = false;
  for (const std::string &line : all) {
    if (line.find(';') == std::string::npos) {
      if (inside) break;
      inside = std::stol(line) == second;
      continue;
    }
    if (inside) block += line + "\n";
  }
  ASSERT_GT(block.size(), 2u) << "no block at " << second << " in " << from;
  testsupport::writeFile(to, block);
}

int hourOf(const std::string &reportTime) { return std::stoi(reportTime.substr(11, 2)); }

struct DayExpectation {
  const char *day;                             // the report file's date
  std::vector<std::string> deviations;         // over the limit at the day's last sample
  std::map<std::string, std::set<int>> peaks;  // nodes over the limit, and the hours of their peak
};

struct ZoneCase {
  const char *zone;
  std::vector<DayExpectation> days;
};

// The four programs of one run, started the way scripts/emulate.sh starts them.
struct EmulationRun {
  EmulationRun(const std::string &recording, const std::string &output,
               const ChildProcess::Options &options,
               const std::function<void(ChildProcess &)> &beforeReplay = {})
      : receiver({OUTPUT_RECEIVER_BIN}, options), service({STRESS_SERVICE_BIN, output}, options) {
    if (beforeReplay) beforeReplay(service);
    replay = std::make_unique<ChildProcess>(
        std::vector<std::string>{REPLAY_GUARD_BIN, INPUT_PROVIDER_BIN, recording}, options);
    control = std::make_unique<ChildProcess>(
        std::vector<std::string>{EMULATION_CONTROL_BIN, std::to_string(replay->pid()),
                                 "input_provider", std::to_string(service.pid()), "stress_service",
                                 std::to_string(receiver.pid()), "output_receiver"},
        options);
  }

  // Waits for the watchdog to end the run, reaping the others meanwhile (a
  // zombie would still look alive to the watchdog), then for all of them.
  bool waitForEnd(std::chrono::milliseconds timeout) {
    const bool ended = waitUntil(
        [&] {
          replay->running();
          service.running();
          receiver.running();
          return !control->running();
        },
        timeout);
    return ended &&
           waitUntil(
               [&] { return !replay->running() && !service.running() && !receiver.running(); },
               20s);
  }

  // Every program ended as a finished run ends them.
  void expectOrderlyEnd() const {
    EXPECT_EQ(0, control->exitCode()) << control->output();
    EXPECT_EQ(0, replay->exitCode()) << replay->output();
    EXPECT_EQ(1, service.exitCode()) << service.output();  // its interrupt shutdown
    EXPECT_EQ(128 + SIGTERM, receiver.exitCode()) << receiver.output();
    EXPECT_EQ(std::string::npos, control->output().find(kWatchdogForcedQuitText))
        << control->output();
    EXPECT_NE(std::string::npos,
              control->output().find("proccess " + std::to_string(replay->pid()) + " has exited"));
    EXPECT_NE(std::string::npos, service.output().find("interrupt received\nwriting data to "
                                                       "report before exiting, please wait\n"));
  }

  ChildProcess receiver;
  ChildProcess service;
  std::unique_ptr<ChildProcess> replay;
  std::unique_ptr<ChildProcess> control;
};

std::string reportPath(const TempDir &output, const std::string &day) {
  return output / ("qbx1_" + day.substr(0, 7) + "/qbx1_" + day + "_TirelS.trl");
}

class EmulationRunTest : public ::testing::TestWithParam<ZoneCase> {
 protected:
  void SetUp() override { testsupport::removeSystemQueues(); }
};

TEST_P(EmulationRunTest, RunEndsByItselfWithEverySampleInTheProtocols) {
  const ZoneCase &zone = GetParam();
  const std::vector<std::string> environment = {std::string("TZ=") + zone.zone};
  TempDir recording, output;
  {
    ChildProcess generator({MAKE_RECORDING_BIN, "--out", recording.path(), "--days", "2", "--step",
                            "60", "--start", "2024-03-07"});
    ASSERT_TRUE(generator.wait(60s));
    ASSERT_EQ(0, generator.exitCode()) << generator.output();
  }
  // A third day of one sample, taken from the loop-1 fault: its report file
  // and its deviation line exist only if the very last sample was computed.
  writeSingleBlockDay(recording / "qbx1_2024_03_07M.stress", recording / "qbx1_2024_03_09M.stress",
                      14 * 3600 + 20 * 60);
  writeSingleBlockDay(recording / "qbx1_2024_03_07T.stress", recording / "qbx1_2024_03_09T.stress",
                      14 * 3600 + 20 * 60);

  // Held open by the test, to see after the run that no sample was left.
  CQueueDescriptor inputQueue(
      openQueue(kInputQueueS, O_RDONLY | O_CREAT | O_NONBLOCK, kInputMessageSize));
  ASSERT_TRUE(inputQueue.valid());

  ChildProcess::Options options;
  options.environment = environment;
  EmulationRun run(recording.path(), output.path(), options);
  ASSERT_TRUE(run.waitForEnd(180s)) << run.control->output();
  run.expectOrderlyEnd();

  mq_attr attributes{};
  ASSERT_EQ(0, mq_getattr(inputQueue.get(), &attributes));
  EXPECT_EQ(0, attributes.mq_curmsgs);
  EXPECT_FALSE(queueExists(kInputQueueS));

  for (const DayExpectation &day : zone.days) {
    SCOPED_TRACE(day.day);
    const std::string date = std::string(day.day);
    const std::string path = reportPath(output, date);
    ASSERT_TRUE(fileExists(path));
    const std::string text = readFile(path);
    EXPECT_EQ(0u, text.find("Отчет по задачам расчета размахов напряжений:\n\n" + kHeading + "\n"));
    EXPECT_EQ(text.size() - 3,
              text.rfind("\n\n\n"));  // the protocol and two empty lines
    const Protocol protocol = parseProtocol(text);
    EXPECT_EQ(44u, protocol.maximaLines);
    EXPECT_EQ(day.deviations, protocol.deviations);
    for (const auto &[name, maximum] : protocol.maxima) {
      if (name.find("SR9") == std::string::npos) continue;
      const auto expected = day.peaks.find(name);
      if (expected == day.peaks.end()) {
        EXPECT_LE(maximum.value, 558.0) << name << " at " << maximum.time;
        continue;
      }
      EXPECT_GT(maximum.value, 558.0) << name;
      EXPECT_EQ(date, maximum.time.substr(0, 10).replace(4, 1, "_").replace(7, 1, "_")) << name;
      EXPECT_TRUE(expected->second.count(hourOf(maximum.time))) << name << " at " << maximum.time;
    }
  }
}

// The replay dates samples by the recorded day and time; the service reads
// them in its local zone, so east of UTC every sample shows later.
INSTANTIATE_TEST_SUITE_P(
    Zones, EmulationRunTest,
    ::testing::Values(ZoneCase{"UTC",
                               {{"2024_03_07",
                                 {"10JEC31SR901"},
                                 {{"10JEC11SR901", {14}}, {"10JEC31SR901", {23}}}},
                                {"2024_03_08", {}, {{"10JEC31SR901", {0}}}},
                                {"2024_03_09", {"10JEC11SR901"}, {{"10JEC11SR901", {0}}}}}},
                      ZoneCase{"Europe/Moscow",
                               {{"2024_03_07", {}, {{"10JEC11SR901", {17}}}},
                                {"2024_03_08", {}, {{"10JEC31SR901", {2, 3}}}},
                                {"2024_03_09", {"10JEC11SR901"}, {{"10JEC11SR901", {3}}}}}}),
    [](const auto &info) { return std::string(info.param.zone[0] == 'U' ? "Utc" : "Moscow"); });

// Samples still waiting in the input queue when the replay ends must reach
// the protocol: here the service is held until the replay has long ended,
// so a watchdog that stopped the run when the replay ended would have
// discarded all of them.
TEST(EmulationRunDrainTest, SamplesWaitingWhenTheReplayEndsAreComputed) {
  testsupport::removeSystemQueues();
  TempDir recording, output;
  {
    ChildProcess generator(
        {MAKE_RECORDING_BIN, "--out", recording.path(), "--days", "1", "--step", "600"});
    ASSERT_TRUE(generator.wait(60s));
    ASSERT_EQ(0, generator.exitCode());
  }
  // Three days of one sample each, all taken from the loop-1 fault.
  const std::vector<std::string> days = {"2024_03_08", "2024_03_09", "2024_03_10"};
  for (const std::string &day : days) {
    for (const char *kind : {"M", "T"}) {
      writeSingleBlockDay(recording / ("qbx1_2024_03_07" + std::string(kind) + ".stress"),
                          recording / ("qbx1_" + day + kind + ".stress"), 14 * 3600 + 20 * 60);
    }
  }
  std::remove((recording / "qbx1_2024_03_07M.stress").c_str());
  std::remove((recording / "qbx1_2024_03_07T.stress").c_str());

  ChildProcess::Options options;
  options.environment = {"TZ=UTC"};
  EmulationRun run(recording.path(), output.path(), options, [](ChildProcess &service) {
    ASSERT_TRUE(service.waitForOutput("Output_provider: mq_open success\n"));
    service.signal(SIGSTOP);
  });
  // The replay sends its three samples and ends; the watchdog keeps going.
  ASSERT_TRUE(run.replay->waitForOutput("qbx1_2024_03_10M.stress\nlCurDate"));
  ASSERT_TRUE(run.replay->waitForOutput(std::string(kReplayFileEndedLine) + "\n", 20s));
  // Hold the service a while longer, reaping the replay so that the watchdog
  // can see it gone.
  const auto holdUntil = std::chrono::steady_clock::now() + 2500ms;
  waitUntil([&] {
    run.replay->running();
    return std::chrono::steady_clock::now() >= holdUntil;
  });
  EXPECT_TRUE(run.control->running()) << run.control->output();
  run.service.signal(SIGCONT);

  ASSERT_TRUE(run.waitForEnd(60s)) << run.control->output();
  run.expectOrderlyEnd();
  for (const std::string &day : days) {
    SCOPED_TRACE(day);
    ASSERT_TRUE(fileExists(reportPath(output, day)));
    EXPECT_EQ(std::vector<std::string>{"10JEC11SR901"},
              parseProtocol(readFile(reportPath(output, day))).deviations);
  }
}

}  // namespace
