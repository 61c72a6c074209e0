// The stress module inside the real service process: samples go through the
// input queue, results come back through the output queue, and the report
// files are compared byte for byte with golden protocols. Every scenario runs
// in UTC and in a zone with an offset; the samples are dated in local time,
// so the same protocol is expected in both.
#include <fcntl.h>
#include <mqueue.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/message_queue.h"
#include "common/queue_records.h"
#include "common/testing/process_runner.h"
#include "service/stress/tests/stress_samples.h"

namespace {

using namespace stresstest;
using testsupport::ChildProcess;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;

const char* const kOneDayFile = "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl";

const Sample kDayChange[] = {
    {{2024, 3, 7, 23, 59, 50}, 150.0, {{kTransverseLoop1Node1, 100.0}}},
    {{2024, 3, 8, 0, 0, 5}, 100.0, {}},
    {{2024, 3, 8, 0, 10, 0}, 90.0, {{kTransverseType2Loop2, 20.0}}},
};

const Sample kMonthChange[] = {
    {{2024, 3, 31, 23, 59, 59}, 100.0, {}},
    {{2024, 4, 1, 0, 0, 0}, 80.0, {}},
};

// A service process on some folders, with its queues opened from this side.
class ServiceRun {
 public:
  struct Mode {
    const char* inputQueue;
    const char* outputQueue;
    long outputSize;
  };
  static constexpr Mode kModeS{kInputQueueS, kOutputQueueS, kOutputMessageSizeS};
  static constexpr Mode kModeSV{kInputQueueSV, kOutputQueueSV, kOutputMessageSizeSV};

  ServiceRun(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const Mode& mode)
      : mode_(mode), service_(argv, ChildProcess::Options{environment, false}) {
    started_ = service_.waitForOutput("Output_provider: mq_open success");
    if (!started_) return;
    input_ = CQueueDescriptor(openQueue(mode.inputQueue, O_WRONLY, kInputMessageSize));
    output_ = CQueueDescriptor(openQueue(mode.outputQueue, O_RDONLY, mode.outputSize));
    started_ = input_.valid() && output_.valid();
  }
  // The shipped service (mode S) on the folders.
  ServiceRun(const std::string& zone, const std::vector<std::string>& folders)
      : ServiceRun(serviceArguments(folders), {"TZ=" + zone}, kModeS) {}

  bool started() const { return started_; }
  ChildProcess& process() { return service_; }

  // Sends the samples one by one and waits for each result, so that every
  // sample has been processed on return. The first sample of a run has no
  // result: it is known to be processed once the second result arrives.
  template <typename Record = CTirelOutputS>
  std::vector<Record> process(const std::vector<CTirelInput>& inputs) {
    std::vector<Record> results;
    for (const CTirelInput& input : inputs) {
      if (mq_send(input_.get(), reinterpret_cast<const char*>(&input), sizeof input, 0) != 0) {
        ADD_FAILURE() << "mq_send: " << errno;
        return results;
      }
      if (sent_++ == 0) continue;
      Record result{};
      if (!receive(&result, sizeof result)) {
        ADD_FAILURE() << "no result for sample " << sent_;
        return results;
      }
      results.push_back(result);
    }
    return results;
  }

  // SIGTERM, as the emulation control ends a run; returns the exit status.
  int stop() {
    service_.signal(SIGTERM);
    EXPECT_TRUE(service_.wait());
    return service_.exitCode();
  }

 private:
  static std::vector<std::string> serviceArguments(const std::vector<std::string>& folders) {
    std::vector<std::string> argv{STRESS_SERVICE_BIN};
    argv.insert(argv.end(), folders.begin(), folders.end());
    return argv;
  }

  bool receive(void* record, std::size_t size) {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 20;
    std::vector<char> buffer(static_cast<std::size_t>(mode_.outputSize));
    const ssize_t received =
        mq_timedreceive(output_.get(), buffer.data(), buffer.size(), nullptr, &deadline);
    if (received != static_cast<ssize_t>(size)) return false;
    std::memcpy(record, buffer.data(), size);
    return true;
  }

  Mode mode_;
  ChildProcess service_;
  CQueueDescriptor input_;
  CQueueDescriptor output_;
  bool started_ = false;
  int sent_ = 0;
};

template <std::size_t N>
std::vector<CTirelInput> inputs(const Sample (&samples)[N]) {
  std::vector<CTirelInput> result;
  for (const Sample& sample : samples) result.push_back(makeInput(sample));
  return result;
}

class StressServiceTest : public ::testing::TestWithParam<const char*> {
 protected:
  ZoneGuard zone_{GetParam()};
  TempDir out_;
};

TEST_P(StressServiceTest, OneDayProtocolAndResultSlots) {
  ServiceRun run(GetParam(), {out_.path()});
  ASSERT_TRUE(run.started()) << run.process().output();
  const std::vector<CTirelOutputS> results = run.process(inputs(kOneDay));
  ASSERT_EQ(results.size(), 2u);

  // The first record, dated on another day than the start, switched the
  // just-created file; the protocol only comes at shutdown.
  EXPECT_EQ(readFile(out_ / kOneDayFile), "");

  const CTirelOutputS& second = results[0];
  const CTirelOutputS& last = results[1];
  EXPECT_EQ(last.time.tv_sec, makeInput(kOneDay[2]).time.tv_sec);
  // Tasks 1 and 2 over the limit; their secondary twins never reach the record.
  EXPECT_DOUBLE_EQ(last.sigmaB1[0], 470.47729033477634);
  EXPECT_DOUBLE_EQ(last.sigmaR1[0], 750.95089281924834);
  EXPECT_EQ(last.exceeded1[0], 1);
  EXPECT_EQ(last.exceeded1[1], 1);
  for (int slot = 2; slot < kNodes1Count; ++slot) EXPECT_EQ(last.exceeded1[slot], 0) << slot;
  // Tasks 3 and 4 never had valid input today.
  EXPECT_TRUE(std::isnan(last.sigmaB1[2]));
  EXPECT_TRUE(std::isnan(last.sigmaR1[3]));
  // Tasks 5 and 6 lost their input on the last sample: the values of the
  // sample before stay, the flag drops.
  EXPECT_EQ(last.sigmaB1[4], second.sigmaB1[4]);
  EXPECT_DOUBLE_EQ(last.sigmaR1[4], 336.56832298136629);
  EXPECT_EQ(last.sigmaR1[5], second.sigmaR1[5]);
  EXPECT_DOUBLE_EQ(last.sigmaB2[0], 11.496001632941097);
  EXPECT_DOUBLE_EQ(last.sigmaBPipe[0], 14.462743187252871);

  EXPECT_EQ(run.stop(), 1);
  EXPECT_EQ(readFile(out_ / kOneDayFile), golden("one_day_S.trl"));
}

TEST_P(StressServiceTest, DayChangeClosesOldDayWithItsLastRecord) {
  ServiceRun run(GetParam(), {out_.path()});
  ASSERT_TRUE(run.started()) << run.process().output();
  ASSERT_EQ(run.process(inputs(kDayChange)).size(), 2u);
  const std::string oldDay = out_ / "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl";
  const std::string newDay = out_ / "qbx1_2024_03/qbx1_2024_03_08_TirelS.trl";
  // Written at the change, not at shutdown.
  EXPECT_EQ(readFile(oldDay), golden("day_change_07_S.trl"));
  EXPECT_EQ(readFile(newDay), "");

  EXPECT_EQ(run.stop(), 1);
  EXPECT_EQ(readFile(oldDay), golden("day_change_07_S.trl"));
  EXPECT_EQ(readFile(newDay), golden("day_change_08_S.trl"));
}

TEST_P(StressServiceTest, MonthChangeOpensNewMonthlyFolder) {
  ServiceRun run(GetParam(), {out_.path()});
  ASSERT_TRUE(run.started()) << run.process().output();
  ASSERT_EQ(run.process(inputs(kMonthChange)).size(), 1u);
  EXPECT_EQ(run.stop(), 1);
  EXPECT_EQ(readFile(out_ / "qbx1_2024_03/qbx1_2024_03_31_TirelS.trl"),
            golden("month_change_0331_S.trl"));
  EXPECT_EQ(readFile(out_ / "qbx1_2024_04/qbx1_2024_04_01_TirelS.trl"),
            golden("month_change_0401_S.trl"));
}

TEST_P(StressServiceTest, TwoFoldersGetTheSameProtocolOnce) {
  TempDir second;
  ServiceRun run(GetParam(), {out_.path(), second.path()});
  ASSERT_TRUE(run.started()) << run.process().output();
  ASSERT_EQ(run.process(inputs(kOneDay)).size(), 2u);
  EXPECT_EQ(run.stop(), 1);
  EXPECT_EQ(readFile(out_ / kOneDayFile), golden("one_day_S.trl"));
  EXPECT_EQ(readFile(second / kOneDayFile), golden("one_day_S.trl"));
}

TEST_P(StressServiceTest, MonthlyFolderNameTakenByPlainFile) {
  testsupport::writeFile(out_ / "qbx1_2024_03", "not a folder");
  ServiceRun run(GetParam(), {out_.path()});
  ASSERT_TRUE(run.started()) << run.process().output();
  ASSERT_EQ(run.process(inputs(kOneDay)).size(), 2u);
  EXPECT_EQ(run.stop(), 1);
  EXPECT_EQ(readFile(out_ / "qbx1_2024_03_07_TirelS.trl"), golden("one_day_S.trl"));
  EXPECT_EQ(readFile(out_ / "qbx1_2024_03"), "not a folder");
}

// A folder that cannot be created loses its protocol: the service says so
// with the path and the reason, and goes on computing for the other folder.
TEST_P(StressServiceTest, UncreatableFolderIsReportedAndSkipped) {
  testsupport::writeFile(out_ / "blocker", "plain file");
  const std::string lost = out_ / "blocker/reports";
  TempDir good;
  ServiceRun run(GetParam(), {lost, good.path()});
  ASSERT_TRUE(run.started()) << run.process().output();
  const std::vector<CTirelOutputS> results = run.process(inputs(kOneDay));
  EXPECT_EQ(results.size(), 2u);
  EXPECT_EQ(run.stop(), 1);

  const std::string lostPath = lost + "/qbx1_2024_03_07_TirelS.trl";
  const std::string output = run.process().output();
  EXPECT_NE(output.find(lostPath), std::string::npos) << output;
  EXPECT_NE(output.find(std::strerror(ENOTDIR)), std::string::npos) << output;
  EXPECT_FALSE(fileExists(lostPath));
  EXPECT_EQ(readFile(good / kOneDayFile), golden("one_day_S.trl"));
}

INSTANTIATE_TEST_SUITE_P(Zones, StressServiceTest, ::testing::Values("UTC", "Europe/Moscow"),
                         [](const auto& info) {
                           return std::string(info.param) == "UTC" ? "Utc" : "Moscow";
                         });

TEST(StressServiceSvTest, CladdingRecordsAndProtocol) {
  ZoneGuard zone("Europe/Moscow");
  TempDir out;
  ServiceRun run({SV_SERVICE_BIN, out.path()}, {"TZ=Europe/Moscow"}, ServiceRun::kModeSV);
  ASSERT_TRUE(run.started()) << run.process().output();
  const auto results = run.process<CTirelOutputSV>(inputs(kOneDay));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].time.tv_sec, makeInput(kOneDay[2]).time.tv_sec);
  for (const CTirelOutputSV& result : results) {
    for (double value : result.sigmaSurf1) EXPECT_TRUE(std::isnan(value));
    for (double value : result.sigmaSurf2) EXPECT_TRUE(std::isnan(value));
    for (double value : result.sigmaSurfPipe) EXPECT_TRUE(std::isnan(value));
  }
  EXPECT_EQ(run.stop(), 1);
  EXPECT_EQ(readFile(out / "qbx1_2024_03/qbx1_2024_03_07_TirelSV.trl"), golden("any_day_SV.trl"));
  EXPECT_FALSE(fileExists(out / "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl"));
}

}  // namespace
