// result_recorder behind the real service: a recorded day replayed through
// input_provider and stress_service ends up in the database record for
// record, bit for bit, and replaying the day again gives the same rows. The
// service computes bit-exact results, so a first run read by this test
// itself tells what the recorder must have stored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mqueue.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/message_queue.h"
#include "common/queue_records.h"
#include "common/testing/fresh_queues_test.h"
#include "common/testing/process_runner.h"
#include "common/testing/queue_probe.h"
#include "result_recorder/tests/result_records.h"

namespace {

using namespace resultstest;
using testsupport::ChildProcess;
using testsupport::TempDir;
using testsupport::waitUntil;

// Replays the recording into a running service and waits until the replay
// ended and the service took every sample. The replay removes the queue's
// name when it ends, so the queue is watched through a descriptor of its own.
void replay(const std::string& recording) {
  const CQueueDescriptor input(mq_open(kInputQueueS, O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(input.valid());
  ChildProcess provider({INPUT_PROVIDER_BIN, recording});
  ASSERT_TRUE(provider.wait(std::chrono::seconds(120)));
  ASSERT_EQ(0, provider.exitCode()) << provider.output();
  ASSERT_TRUE(waitUntil([&] { return testsupport::pendingOn(input) == 0; }));
}

void stop(ChildProcess& program) {
  program.signal(SIGTERM);
  ASSERT_TRUE(program.wait());
}

class RecorderBehindTheService : public testsupport::FreshQueuesTest {
 protected:
  void SetUp() override {
    FreshQueuesTest::SetUp();
    ChildProcess make({MAKE_RECORDING_BIN, "--out", recording.path(), "--days", "1", "--step", "60",
                       "--start", "2024-03-07"});
    ASSERT_TRUE(make.wait());
    ASSERT_EQ(0, make.exitCode()) << make.output();
  }
  std::unique_ptr<ChildProcess> startService() {
    auto service = std::make_unique<ChildProcess>(
        std::vector<std::string>{STRESS_SERVICE_BIN, reports.path()});
    EXPECT_TRUE(service->waitForOutput("Output_provider: mq_open success")) << service->output();
    return service;
  }

  TempDir recording;
  TempDir reports;
};

TEST_F(RecorderBehindTheService, StoresEveryResultOfAReplayedDayAndTheSameRowsAgain) {
  // The reference: the service's results as they leave it.
  std::vector<CTirelOutputS> sent;
  {
    CQueueDescriptor results(
        openQueue(kOutputQueueS, O_RDONLY | O_CREAT | O_NONBLOCK, kOutputMessageSizeS));
    ASSERT_TRUE(results.valid());
    auto service = startService();
    std::atomic<bool> replayed{false};
    std::thread replayer([&] {
      replay(recording.path());
      replayed = true;
    });
    CTirelOutputS record;
    const auto take = [&](int patienceMs) {
      pollfd ready{results.get(), POLLIN, 0};
      const bool taken = ::poll(&ready, 1, patienceMs) == 1 &&
                         mq_receive(results.get(), reinterpret_cast<char*>(&record), sizeof record,
                                    nullptr) == static_cast<ssize_t>(sizeof record);
      if (taken) sent.push_back(record);
      return taken;
    };
    // Every result is out once the replay has ended, the service took every
    // sample and sleeps in its wait for the next, and the queue is empty
    // after that (in that order: a result sent before the sleep is taken).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    for (;;) {
      if (take(100)) continue;
      if (replayed && testsupport::sleepsIn(service->pid(), "poll") && !take(0)) break;
      if (std::chrono::steady_clock::now() > deadline || !service->running()) {
        ADD_FAILURE() << "the service did not take and answer every sample";
        break;
      }
    }
    replayer.join();
    stop(*service);
  }
  ASSERT_GT(sent.size(), 1000u);
  testsupport::removeSystemQueues();

  const std::string path = reports / "results.sqlite";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ChildProcess recorder({RESULT_RECORDER_BIN, path});
    ASSERT_TRUE(recorder.waitForOutput("Result recorder: recording into ")) << recorder.errors();
    auto service = startService();
    replay(recording.path());
    // Within about a second of the last record, by the timed commit.
    const std::string count = std::to_string(sent.size()) + "\n";
    EXPECT_TRUE(waitUntil([&] { return queryText(path, "SELECT count(*) FROM results") == count; }))
        << queryText(path, "SELECT count(*) FROM results");
    stop(*service);
    stop(recorder);
    EXPECT_EQ(0, recorder.exitCode()) << recorder.errors();

    const std::vector<SResultRow> rows = readAll(path);
    ASSERT_EQ(sent.size(), rows.size());
    for (std::size_t i = 0; i < sent.size(); ++i) expectRowMatches(sent[i], rows[i]);
  }
}

}  // namespace
