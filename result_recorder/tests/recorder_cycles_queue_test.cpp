// The stress cycles through a killed recorder: a recorder killed with
// SIGKILL in the middle of a day and started again leaves the cycle tables
// a single uninterrupted run of the stored records gives.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/queue_records.h"
#include "common/testing/fresh_queues_test.h"
#include "common/testing/process_runner.h"
#include "common/testing/queue_probe.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/tests/cycle_tables.h"

namespace {

using namespace cyclestest;
using testsupport::ChildProcess;
using testsupport::sendWithin;
using testsupport::TempDir;
using testsupport::waitUntil;

const std::string kRecorder = RESULT_RECORDER_BIN;

class RecorderCyclesTest : public testsupport::FreshQueuesTest {
 protected:
  testsupport::ScopedTimeZone zone_{"Asia/Kolkata"};  // the recorder inherits it
  TempDir dir_;
  const std::string path_ = dir_ / "results.sqlite";
};

std::int64_t storedRows(const std::string& path) {
  const std::string text = queryText(path, "SELECT count(*) FROM results");
  return text.empty() || text.rfind("error", 0) == 0 ? 0 : std::stoll(text);
}

TEST_F(RecorderCyclesTest, SigkillMidDayAndRestartEqualOneRun) {
  // A day at a 2 s step from 01:00 local: many batches before the kill.
  std::vector<CTirelOutputS> day;
  for (std::int64_t i = 1800; i < 1800 + 36000; ++i) day.push_back(wanderingRecord(i, 0, 2));

  const auto send = [&](std::size_t from, std::atomic<bool>& stop) {
    const CQueueDescriptor service(openQueue(kOutputQueueS, O_WRONLY, kOutputMessageSizeS));
    for (std::size_t i = from; i < day.size() && !stop;) {
      if (sendWithin(service, &day[i], sizeof day[i], std::chrono::milliseconds(50))) ++i;
    }
  };
  {
    ChildProcess recorder({kRecorder, path_});
    ASSERT_TRUE(recorder.waitForOutput("Result recorder: recording into "))
        << recorder.output() << recorder.errors();
    std::atomic<bool> stop{false};
    std::thread sender([&] { send(0, stop); });
    // Killed while records keep coming, with a batch open.
    ASSERT_TRUE(waitUntil([&] { return storedRows(path_) >= 12000; }, std::chrono::seconds(60)));
    recorder.signal(SIGKILL);
    ASSERT_TRUE(recorder.wait());
    stop = true;
    sender.join();
  }
  const std::int64_t afterKill = storedRows(path_);
  ASSERT_LT(afterKill, static_cast<std::int64_t>(day.size()));
  const SResultRow last = readAll(path_).back();
  std::size_t next = 0;
  while (next < day.size() && day[next].time.tv_sec <= last.sec) ++next;
  {
    ChildProcess recorder({kRecorder, path_});
    ASSERT_TRUE(recorder.waitForOutput("Result recorder: recording into "))
        << recorder.output() << recorder.errors();
    std::atomic<bool> stop{false};
    send(next, stop);
    const std::string lastTime = std::to_string(day.back().time.tv_sec);
    ASSERT_TRUE(waitUntil(
        [&] { return queryText(path_, "SELECT max(time_s) FROM results") == lastTime + "\n"; },
        std::chrono::seconds(60)));
    recorder.signal(SIGTERM);
    ASSERT_TRUE(recorder.wait());
    EXPECT_EQ(0, recorder.exitCode()) << recorder.errors();
  }
  // One run of the rows that are stored (those the kill took before their
  // commit are gone from both).
  std::set<std::int64_t> stored;
  for (const SResultRow& row : readAll(path_)) stored.insert(row.sec);
  const std::string once = dir_ / "once.sqlite";
  {
    CResultsWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(once, error)) << error;
    for (const CTirelOutputS& record : day) {
      if (stored.count(record.time.tv_sec) != 0) {
        ASSERT_TRUE(writer.append(record, error)) << error;
      }
    }
    ASSERT_TRUE(writer.finish(error)) << error;
  }
  const std::string tables = cycleTables(path_);
  EXPECT_EQ(cycleTables(once), tables);
  EXPECT_EQ(countedFromStoredRows(path_), tables);
  EXPECT_GT(std::stoi(queryText(path_, "SELECT count(*) FROM cycles")), 0);
}

}  // namespace
