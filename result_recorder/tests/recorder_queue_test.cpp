// result_recorder as a process, against real queues in a private namespace
// and real database files: what leaves the queue is what the database holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "common/queue_records.h"
#include "common/testing/fresh_queues_test.h"
#include "common/testing/process_runner.h"
#include "common/testing/queue_probe.h"
#include "result_recorder/tests/result_records.h"

namespace {

using namespace resultstest;
using testsupport::ChildProcess;
using testsupport::createQueue;
using testsupport::queueAttributes;
using testsupport::queueExists;
using testsupport::sendWithin;
using testsupport::TempDir;
using testsupport::waitUntil;

const std::string kRecorder = RESULT_RECORDER_BIN;

class RecorderTest : public testsupport::FreshQueuesTest {
 protected:
  // Starts the recorder on path and waits until it takes records.
  static void startRecorder(ChildProcess& recorder) {
    ASSERT_TRUE(recorder.waitForOutput("Result recorder: recording into "))
        << recorder.output() << recorder.errors();
  }

  // Sends as the service does: blocking while the queue is full.
  static void sendAll(const CQueueDescriptor& queue, const std::vector<CTirelOutputS>& records) {
    for (const auto& record : records) {
      ASSERT_TRUE(testsupport::sendBytes(queue, &record, sizeof record));
    }
  }

  static long waiting() { return queueAttributes(kOutputQueueS)->mq_curmsgs; }

  // The service's end of the queue the recorder made.
  static CQueueDescriptor serviceEnd() {
    return CQueueDescriptor(openQueue(kOutputQueueS, O_WRONLY, kOutputMessageSizeS));
  }

  TempDir dir;
  const std::string path = dir / "results.sqlite";
};

std::vector<CTirelOutputS> aDay(int count, std::int64_t start = 1'772'303'400) {
  std::vector<CTirelOutputS> records;
  for (int i = 0; i < count; ++i) records.push_back(makeRecord(start + i, 0));
  return records;
}

// A replayed day, twice: every record bit for bit (NaN as NULL), and the
// second run gives the same rows, not twice as many, and erases none.
TEST_F(RecorderTest, StoresEveryRecordAndAReplayGivesTheSameRows) {
  const std::vector<CTirelOutputS> day = aDay(3000);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ChildProcess recorder({kRecorder, path});
    startRecorder(recorder);
    const auto attributes = queueAttributes(kOutputQueueS);
    ASSERT_TRUE(attributes.has_value());
    EXPECT_EQ(kOutputMessageSizeS, attributes->mq_msgsize);
    EXPECT_EQ(kQueueMaxMessages, attributes->mq_maxmsg);

    const CQueueDescriptor service(serviceEnd());
    sendAll(service, day);
    ASSERT_TRUE(waitUntil([] { return waiting() == 0; }));
    recorder.signal(SIGTERM);
    ASSERT_TRUE(recorder.wait());
    EXPECT_EQ(0, recorder.exitCode()) << recorder.errors();
    // The second run's records are all of stored times: the stored rows
    // stay, the new ones are kept apart and counted, none counts as stored.
    const std::string stored =
        run == 1 ? "interrupted, 3000 records stored\n"
                 : "interrupted, 0 records stored, 3000 of an already stored time kept apart "
                   "(table superseded)\n";
    EXPECT_NE(std::string::npos, recorder.output().find(stored)) << recorder.output();
    EXPECT_EQ(run == 1 ? std::string::npos : 0,
              recorder.errors().find("Result recorder: a record of time 1772303400.0 is stored "
                                     "already: the stored one kept, this one kept apart in table "
                                     "superseded\n"))
        << recorder.errors();
    EXPECT_EQ(std::to_string(3000 * (run - 1)) + "\n",
              queryText(path, "SELECT count(*) FROM superseded"));
    EXPECT_TRUE(queueExists(kOutputQueueS));  // the name stays for the next run

    const std::vector<SResultRow> rows = readAll(path);
    ASSERT_EQ(day.size(), rows.size());
    for (std::size_t i = 0; i < day.size(); ++i) expectRowMatches(day[i], rows[i]);
  }
}

// Records keep coming when the stop comes: whatever left the queue is in
// the database, and the records the service had already sent are taken
// before the recorder ends.
TEST_F(RecorderTest, SigtermInTheMiddleOfABurstLosesNothingThatLeftTheQueue) {
  ChildProcess recorder({kRecorder, path});
  startRecorder(recorder);
  const CQueueDescriptor service(serviceEnd());

  std::atomic<int> sent{0};
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    for (std::int64_t second = 0; !stop;) {
      const CTirelOutputS record = makeRecord(second, 7);
      if (sendWithin(service, &record, sizeof record, std::chrono::milliseconds(50))) {
        ++second;
        ++sent;
      }
    }
  });
  ASSERT_TRUE(waitUntil([&] { return sent > 20'000; }));
  recorder.signal(SIGTERM);
  ASSERT_TRUE(recorder.wait());
  stop = true;
  sender.join();
  EXPECT_EQ(0, recorder.exitCode()) << recorder.errors();

  const std::vector<SResultRow> rows = readAll(path);
  EXPECT_EQ(static_cast<std::size_t>(sent - waiting()), rows.size());
  for (std::size_t i = 0; i < rows.size(); i += 997) {
    expectRowMatches(makeRecord(static_cast<std::int64_t>(i), 7), rows[i]);
  }
}

// A record that stays alone in the batch is committed within about a
// second; a SIGKILL then leaves a sound database with it.
TEST_F(RecorderTest, TimedCommitKeepsRecordsThroughSigkill) {
  ChildProcess recorder({kRecorder, path});
  startRecorder(recorder);
  const CQueueDescriptor service(serviceEnd());
  sendAll(service, aDay(5));
  ASSERT_TRUE(waitUntil([&] { return readAll(path).size() == 5; }, std::chrono::seconds(5)));

  // A kill in the middle of a burst: the open batch is lost, nothing else.
  // It is in the midst once it has taken many more records than the queue
  // holds.
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread sender([&] {
    const CTirelOutputS record = makeRecord(0, 1);
    while (!stop) {
      if (sendWithin(service, &record, sizeof record, std::chrono::seconds(1))) ++sent;
    }
  });
  EXPECT_TRUE(waitUntil([&] { return sent >= 2000; }, std::chrono::seconds(120)));
  recorder.signal(SIGKILL);
  ASSERT_TRUE(recorder.wait());
  stop = true;
  sender.join();

  EXPECT_EQ("ok\n", queryText(path, "PRAGMA integrity_check"));
  const std::vector<SResultRow> rows = readAll(path);
  ASSERT_GE(rows.size(), 5u);
  expectRowMatches(aDay(5)[4], rows.back());
}

// A database it cannot use: the message naming the file, status 1, and the
// queue with the service's records left as it was for a recorder that can.
TEST_F(RecorderTest, DatabaseItCannotUseEndsTheRunAndLeavesTheQueue) {
  struct Case {
    const char* what;
    std::vector<std::string> prefix;                  // runs the recorder through this
    std::function<std::string(const TempDir&)> make;  // returns the database path
    const char* message;
  };
  const std::vector<Case> cases = {
      {"not a database",
       {},
       [](const TempDir& dir) {
         testsupport::writeFile(dir / "r.sqlite", "plant log\n" + std::string(4000, '#'));
         return dir / "r.sqlite";
       },
       "file is not a database"},
      {"a folder", {}, [](const TempDir& dir) { return dir.path(); }, "is not a regular file"},
      {"folder another user owns",
       {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
       [](const TempDir& dir) {
         chmod(dir.path().c_str(), 0755);
         return dir / "r.sqlite";
       },
       "cannot open"},
      {"file another user owns",
       {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
       [](const TempDir& dir) {
         chmod(dir.path().c_str(), 0755);
         store(dir / "r.sqlite", {makeRecord(1, 0)});
         chmod((dir / "r.sqlite").c_str(), 0644);
         return dir / "r.sqlite";
       },
       "read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.prefix.empty() && geteuid() != 0) continue;  // needs root to switch users
    TempDir dir;
    const std::string path = c.make(dir);
    const std::string before = testsupport::readFile(path);
    mq_unlink(kOutputQueueS);
    const CQueueDescriptor service = createQueue(kOutputQueueS, kOutputMessageSizeS);
    sendAll(service, aDay(3));

    std::vector<std::string> argv = c.prefix;
    argv.push_back(kRecorder);
    argv.push_back(path);
    ChildProcess recorder(argv);
    ASSERT_TRUE(recorder.wait());
    EXPECT_EQ(1, recorder.exitCode());
    EXPECT_NE(std::string::npos, recorder.errors().find("Result recorder: " + path + ": "))
        << recorder.errors();
    EXPECT_NE(std::string::npos, recorder.errors().find(c.message)) << recorder.errors();
    EXPECT_EQ(3, waiting());
    EXPECT_EQ(before, testsupport::readFile(path));
  }
}

// A queue that carries something else than whole records: what was taken
// is kept, the name removed so the next run makes the queue anew, status 1.
TEST_F(RecorderTest, ForeignRecordEndsTheRunAfterCommittingWhatWasTaken) {
  ChildProcess recorder({kRecorder, path});
  startRecorder(recorder);
  const CQueueDescriptor service(serviceEnd());
  sendAll(service, aDay(4));
  const char shortRecord[100] = {};
  ASSERT_TRUE(testsupport::sendBytes(service, shortRecord, sizeof shortRecord));
  ASSERT_TRUE(recorder.wait());
  EXPECT_EQ(1, recorder.exitCode());
  EXPECT_NE(std::string::npos,
            recorder.errors().find("mq_receive failed, errno: " + std::to_string(EBADMSG)))
      << recorder.errors();
  EXPECT_FALSE(queueExists(kOutputQueueS));
  EXPECT_EQ(4u, readAll(path).size());
}

// A full disk: the batch that no longer fits is reported lost, everything
// committed before stays, and the file is sound. The recorder runs in a
// mount namespace of its own on a tiny file system; the database is copied
// out before that file system goes.
TEST_F(RecorderTest, FullDiskKeepsWhatWasCommittedAndASoundFile) {
  if (geteuid() != 0 || system("unshare --mount true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no mount namespace here";
  }
  TempDir dir;
  const std::string disk = dir / "disk";
  mkdir(disk.c_str(), 0700);
  const std::string out = dir / "out";
  mkdir(out.c_str(), 0700);
  // The log file goes along: what it holds is part of the database.
  const std::string script = "mount -t tmpfs -o size=8m tmpfs '" + disk + "' || exit 99; '" +
                             kRecorder + "' '" + disk + "/results.sqlite'; status=$?; cp '" + disk +
                             "'/results.sqlite* '" + out + "'; exit $status";
  ChildProcess recorder({"/usr/bin/unshare", "--mount", "sh", "-c", script});
  ASSERT_TRUE(waitUntil([] { return queueExists(kOutputQueueS); }));
  const CQueueDescriptor service(serviceEnd());
  int sent = 0;
  while (recorder.running() && sent < 300'000) {
    const CTirelOutputS record = makeRecord(sent, 0);
    if (sendWithin(service, &record, sizeof record, std::chrono::milliseconds(100))) {
      ++sent;
    }
  }
  ASSERT_TRUE(recorder.wait());
  EXPECT_EQ(1, recorder.exitCode()) << recorder.output() << recorder.errors();
  EXPECT_NE(std::string::npos, recorder.errors().find("full")) << recorder.errors();
  EXPECT_NE(std::string::npos, recorder.errors().find("records")) << recorder.errors();

  const std::string copy = out + "/results.sqlite";
  EXPECT_EQ("ok\n", queryText(copy, "PRAGMA integrity_check"));
  const std::vector<SResultRow> rows = readAll(copy);
  EXPECT_GT(rows.size(), 0u);
  EXPECT_LT(rows.size(), static_cast<std::size_t>(sent));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(static_cast<std::int64_t>(i), rows[i].sec);  // a prefix, no gap
  }
}

}  // namespace
