// The service as a process on real queues, driven by scripted_service
// (see scripted_service.cpp for the script carried by each record).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mqueue.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/message_queue.h"
#include "common/queue_records.h"
#include "common/testing/process_runner.h"

namespace {

using testsupport::ChildProcess;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::waitUntil;

// As a scripted result, this value neither ends the loop nor yields an output record, and the
// tests expect it not to use up the unsent first place either.
constexpr std::int32_t kSkip = 65535;
constexpr time_t kMarch7 = 1709769600;  // 2024-03-07 00:00:00 UTC
const char* const kStartLines =
    "Input_receiver: mq_open success\nOutput_provider: mq_open success\n";
const char* const kInterruptLines =
    "\n\ninterrupt received\nwriting data to report before exiting, please wait\n";

// Returns an absolute wall-clock time, because mq_timedsend takes the moment to give up and not a
// duration.
timespec deadlineIn(int seconds) {
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += seconds;
  return deadline;
}

// Packs the script into valuesM: [0] is the result the module returns, [1] the milliseconds it
// stays busy, [2] the tag that drainTags reads back. The default time is 01:00:00 UTC on March 7.
// The 250 ns are a marker: drainTags checks in mode S that they arrive unchanged in the output
// record.
CTirelInput sample(std::int32_t result, double tag, time_t seconds = kMarch7 + 3600,
                   double busyMs = 0) {
  CTirelInput record{};
  record.time = timespec{seconds, 250};
  record.valuesM[0] = result;
  record.valuesM[1] = busyMs;
  record.valuesM[2] = tag;
  return record;
}

// Opens without O_CREAT, so the probe cannot create the queue it asks about. Any failure to open
// counts as absent.
bool queueExists(const char* name) {
  CQueueDescriptor queue(mq_open(name, O_RDONLY | O_NONBLOCK));
  return queue.valid();
}

// Returns -1 when the queue cannot be opened or queried, so a poll for "at least n" with n of 0 or
// more keeps waiting instead of passing.
long pendingMessages(const char* name) {
  CQueueDescriptor queue(mq_open(name, O_RDONLY | O_NONBLOCK));
  mq_attr attributes{};
  if (!queue.valid() || mq_getattr(queue.get(), &attributes) != 0) return -1;
  return attributes.mq_curmsgs;
}

// A scripted service on its output folders, ready once both queues are open.
class ServiceRun {
 public:
  explicit ServiceRun(std::vector<std::string> folders, bool modeS = true)
      : modeS_(modeS), folders_(std::move(folders)), service_(command(), options(modeS)) {}

  // The input line comes first in kStartLines, so seeing the output line means that both queues
  // are open and send() will find its queue.
  bool ready() { return service_.waitForOutput("Output_provider: mq_open success"); }

  // The ASSERT macros need a void function, and a failure in here returns from send() only; the
  // test body goes on.
  void send(const CTirelInput& record) {
    CQueueDescriptor queue(mq_open(modeS_ ? kInputQueueS : kInputQueueSV, O_WRONLY));
    ASSERT_TRUE(queue.valid()) << std::strerror(errno);
    // When the service is blocked the input queue can fill up; the deadline turns an endless wait
    // into a failed assertion.
    const timespec deadline = deadlineIn(10);
    ASSERT_EQ(0, mq_timedsend(queue.get(), reinterpret_cast<const char*>(&record), sizeof record, 0,
                              &deadline))
        << std::strerror(errno);
  }

  // Sends bytes of any length up to the queue's message size, past the record type. It uses the
  // mode S queue whatever the mode of the run.
  void sendRaw(const std::string& bytes) {
    CQueueDescriptor queue(mq_open(kInputQueueS, O_WRONLY));
    ASSERT_TRUE(queue.valid());
    ASSERT_EQ(0, mq_send(queue.get(), bytes.data(), bytes.size(), 0));
  }

  // The tags (sigmaB1[0]) and sizes of the records waiting in the output queue.
  std::vector<double> drainTags(std::size_t expectedSize = sizeof(CTirelOutputS)) {
    std::vector<double> tags;
    CQueueDescriptor queue(mq_open(modeS_ ? kOutputQueueS : kOutputQueueSV, O_RDONLY | O_NONBLOCK));
    if (!queue.valid()) return tags;
    // mq_receive fails when the buffer is smaller than the queue's message size, and the loop
    // below would take that for an empty queue, so this must stay at least as large as the largest
    // output record.
    char buffer[1024];
    for (;;) {
      const ssize_t size = mq_receive(queue.get(), buffer, sizeof buffer, nullptr);
      // The descriptor is non-blocking, so an empty queue ends the loop with an error instead of
      // waiting for the next record.
      if (size < 0) break;
      EXPECT_EQ(static_cast<ssize_t>(expectedSize), size);
      if (modeS_) {
        CTirelOutputS record;
        std::memcpy(&record, buffer, sizeof record);
        EXPECT_EQ(record.time.tv_nsec, 250);
        tags.push_back(record.sigmaB1[0]);
      } else {
        CTirelOutputSV record;
        std::memcpy(&record, buffer, sizeof record);
        tags.push_back(record.sigmaSurf1[0]);
      }
    }
    return tags;
  }

  // Only the day varies; the month is fixed in the path, so samples whose report is read must lie
  // in March 2024.
  std::string report(std::size_t folder = 0, const std::string& day = "07") const {
    return readFile(folders_[folder] + "/qbx1_2024_03/qbx1_2024_03_" + day + "_Scripted.trl");
  }
  // Waits until the module has written n record lines into the first folder.
  bool waitForRecords(std::size_t n) {
    // Rereads the whole report at each poll. Only lines with " result " count, so the closing
    // "module deleted" line is not taken for a record.
    return waitUntil([&] {
      std::size_t count = 0;
      for (const auto& line : testsupport::lines(report()))
        count += line.find(" result ") != std::string::npos;
      return count >= n;
    });
  }

  // Waits until n result records wait in the output queue. The module's
  // line is written inside run(), before the loop sends, so the report alone
  // does not tell that a record has been sent.
  bool waitForSent(long n) {
    // This looks at what is waiting now, not at the total sent, so it has to be called before
    // drainTags empties the queue. With n of 0 it passes as soon as the queue exists.
    const char* name = modeS_ ? kOutputQueueS : kOutputQueueSV;
    return waitUntil([&] { return pendingMessages(name) >= n; });
  }

  ChildProcess& process() { return service_; }

 private:
  std::vector<std::string> command() const {
    std::vector<std::string> argv{SCRIPTED_SERVICE_BIN};
    argv.insert(argv.end(), folders_.begin(), folders_.end());
    return argv;
  }
  static ChildProcess::Options options(bool modeS) {
    ChildProcess::Options result;
    // The report's file names and times follow the local zone; fixing it to UTC makes them agree
    // with the sums on kMarch7.
    result.environment = {"TZ=UTC"};
    if (!modeS) result.environment.push_back("SCRIPTED_MODE=SV");
    return result;
  }

  // The declaration order matters: service_ is built last because its initializer calls command(),
  // which reads folders_, and building it starts the child process.
  bool modeS_;
  std::vector<std::string> folders_;
  ChildProcess service_;
};

// Queue names are fixed; every test, and every case of a table, starts
// without any of them.
void removeQueues() {
  for (const char* name : {kInputQueueS, kInputQueueSV, kOutputQueueS, kOutputQueueSV}) {
    // The result is ignored because a missing name is the usual case. Only the name goes: a
    // process that still has the queue open keeps using it.
    mq_unlink(name);
  }
}

// Cleans up on both sides of a test, since a run ended by a signal leaves its queues behind and
// the next service would attach to them with their old records.
class ServiceLoop : public ::testing::Test {
 protected:
  void SetUp() override { removeQueues(); }
  void TearDown() override { removeQueues(); }
};

// Takes the rule through its cases. In {0, skip, 0, 0} sample 1 is the first result and stays
// unsent, 2 is skipped, and 3 and 4 are sent. In {skip, 0, 0} sample 2 becomes the first result,
// so only 3 is sent.
TEST_F(ServiceLoop, FirstResultIsNeverSentAndSkippedRecordsDoNotCountAsFirst) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> results;
    std::vector<double> sentTags;  // tag of sample i is i + 1
  };
  const Case cases[] = {
      {"four normal samples", {0, 0, 0, 0}, {2, 3, 4}},
      {"one sample", {0}, {}},
      {"skipped first", {kSkip, 0, 0}, {3}},
      {"skipped in between", {0, kSkip, 0, 0}, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    removeQueues();
    TempDir out;
    ServiceRun run({out.path()});
    ASSERT_TRUE(run.ready());
    for (std::size_t i = 0; i < c.results.size(); ++i) run.send(sample(c.results[i], i + 1.0));
    // Skipped records are written to the report too, so the wait is for all samples. Only then
    // does an output queue without further records mean that they were held back and not merely
    // late.
    ASSERT_TRUE(run.waitForRecords(c.results.size()));
    ASSERT_TRUE(run.waitForSent(static_cast<long>(c.sentTags.size())));
    EXPECT_EQ(c.sentTags, run.drainTags());
    run.process().signal(SIGTERM);
    ASSERT_TRUE(run.process().wait());
    EXPECT_EQ(1, run.process().exitCode());
  }
}

TEST_F(ServiceLoop, InterruptWhileWaitingForInputWritesReportsAndLeavesTheQueues) {
  TempDir first, second;
  ServiceRun run({first.path(), second.path()});
  ASSERT_TRUE(run.ready());
  run.send(sample(0, 1));
  run.send(sample(0, 2, kMarch7 + 7200));
  ASSERT_TRUE(run.waitForRecords(2));
  // Without this wait the signal could arrive between the report line and the send, and the tag
  // expected at the end would be missing.
  ASSERT_TRUE(run.waitForSent(1));
  run.process().signal(SIGTERM);
  ASSERT_TRUE(run.process().wait());

  EXPECT_EQ(1, run.process().exitCode());
  EXPECT_EQ(std::string(kStartLines) + kInterruptLines, run.process().output());
  const std::string expected =
      "2024.03.07_01:00:00 result 0\n2024.03.07_02:00:00 result 0\nmodule deleted\n";
  EXPECT_EQ(expected, run.report(0));
  EXPECT_EQ(expected, run.report(1));
  // After an interrupt both queue names stay, and the record already sent can still be read;
  // compare the orderly shutdown in ModuleResultEndsTheLoopAsTheExitStatus, which removes them.
  EXPECT_TRUE(queueExists(kInputQueueS));
  EXPECT_TRUE(queueExists(kOutputQueueS));
  EXPECT_EQ(std::vector<double>{2}, run.drainTags());
}

TEST_F(ServiceLoop, InterruptWhileBlockedOnAFullOutputQueue) {
  TempDir out;
  ServiceRun run({out.path()});
  ASSERT_TRUE(run.ready());
  // No reader: sample 1 is never sent, 2..11 fill the queue, 12 blocks.
  for (int i = 1; i <= 12; ++i) run.send(sample(0, i));
  ASSERT_TRUE(run.waitForRecords(12));
  // The report line of sample 12 is written before its send, so this second condition makes sure
  // that the queue is really full when the signal comes.
  ASSERT_TRUE(waitUntil([] { return pendingMessages(kOutputQueueS) == kQueueMaxMessages; }));
  run.process().signal(SIGTERM);
  ASSERT_TRUE(run.process().wait());

  EXPECT_EQ(1, run.process().exitCode());
  EXPECT_EQ(std::string(kStartLines) + kInterruptLines, run.process().output());
  EXPECT_NE(std::string::npos, run.report().find("module deleted"));
  EXPECT_TRUE(queueExists(kInputQueueS));
  // The count is unchanged: the interrupt gives up the blocked record and leaves the ones already
  // queued.
  EXPECT_EQ(kQueueMaxMessages, pendingMessages(kOutputQueueS));
}

// Sample 2 keeps the module busy for 1.5 seconds, which leaves time to signal inside run(). Sample
// 3 is queued beforehand, so finding it still in the input queue at the end proves that the loop
// took nothing more.
TEST_F(ServiceLoop, InterruptDuringModuleRunShutsDownRightAfterItReturns) {
  TempDir out;
  ServiceRun run({out.path()});
  ASSERT_TRUE(run.ready());
  run.send(sample(0, 1));
  run.send(sample(0, 2, kMarch7 + 3600, 1500));
  run.send(sample(0, 3));
  ASSERT_TRUE(run.process().waitForOutput("module running"));
  run.process().signal(SIGINT);
  ASSERT_TRUE(run.process().wait());

  EXPECT_EQ(1, run.process().exitCode());
  EXPECT_EQ(std::string(kStartLines) + "module running\n" + kInterruptLines,
            run.process().output());
  // The interrupted record completed, was not sent, and nothing ran after it.
  EXPECT_EQ("2024.03.07_01:00:00 result 0\n2024.03.07_01:00:00 result 0\nmodule deleted\n",
            run.report());
  EXPECT_TRUE(run.drainTags().empty());
  EXPECT_EQ(1, pendingMessages(kInputQueueS));
}

TEST_F(ServiceLoop, ModuleResultEndsTheLoopAsTheExitStatus) {
  struct Case {
    std::vector<std::int32_t> results;
    int exitCode;
  };
  // Only the low eight bits of an exit status reach the parent, so 300 arrives as 44. The ending
  // result is last in each case, because the service removes its queues on the way out and a later
  // send() would find none.
  const Case cases[] = {{{7}, 7}, {{0, 0, 300}, 300 & 0xFF}, {{kSkip, 2}, 2}};
  for (const Case& c : cases) {
    removeQueues();
    TempDir out;
    ServiceRun run({out.path()});
    ASSERT_TRUE(run.ready());
    for (std::size_t i = 0; i < c.results.size(); ++i) run.send(sample(c.results[i], i + 1.0));
    ASSERT_TRUE(run.process().wait());
    EXPECT_EQ(c.exitCode, run.process().exitCode());
    EXPECT_EQ(kStartLines, run.process().output());
    EXPECT_NE(std::string::npos, run.report().find("module deleted"));
    // An orderly shutdown removes both queue names.
    EXPECT_FALSE(queueExists(kInputQueueS));
    EXPECT_FALSE(queueExists(kOutputQueueS));
  }
}

TEST_F(ServiceLoop, ReceiveOrSendFailureEndsTheRunWithStatusOne) {
  {
    SCOPED_TRACE("input queue made beforehand with larger messages");
    // Opening an existing queue keeps its attributes. The service's receive buffer is then smaller
    // than the queue's message size, which mq_receive refuses even when the queue is empty, so
    // this case sends nothing.
    CQueueDescriptor existing(openQueue(kInputQueueS, O_RDWR | O_CREAT, 1024));
    ASSERT_TRUE(existing.valid());
    TempDir out;
    ServiceRun run({out.path()});
    ASSERT_TRUE(run.process().wait());
    EXPECT_EQ(1, run.process().exitCode());
    EXPECT_EQ(
        std::string(kStartLines) + "Input_receiver: mq_receive failed, error: Message too long\n",
        run.process().output());
    EXPECT_FALSE(queueExists(kInputQueueS));
  }
  {
    SCOPED_TRACE("short message after a processed sample");
    removeQueues();
    TempDir out;
    ServiceRun run({out.path()});
    ASSERT_TRUE(run.ready());
    run.send(sample(0, 1));
    // A queue accepts messages shorter than its message size, so this one is delivered and the
    // error has to come from comparing the received length with the record's.
    run.sendRaw(std::string(100, '\x01'));
    ASSERT_TRUE(run.process().wait());
    EXPECT_EQ(1, run.process().exitCode());
    EXPECT_EQ(std::string(kStartLines) + "Input_receiver: mq_receive failed, error: Bad message\n",
              run.process().output());
    EXPECT_EQ("2024.03.07_01:00:00 result 0\nmodule deleted\n", run.report());
  }
  {
    SCOPED_TRACE("output queue made beforehand with smaller messages");
    removeQueues();
    CQueueDescriptor existing(openQueue(kOutputQueueS, O_RDWR | O_CREAT, 100));
    ASSERT_TRUE(existing.valid());
    TempDir out;
    ServiceRun run({out.path()});
    ASSERT_TRUE(run.ready());
    run.send(sample(0, 1));
    // The first result is never sent, so it takes a second sample to reach the failing send.
    run.send(sample(0, 2));
    ASSERT_TRUE(run.process().wait());
    EXPECT_EQ(1, run.process().exitCode());
    EXPECT_EQ(std::string(kStartLines) +
                  "Output_provider: failed to write output to mq, error: Message too long\n",
              run.process().output());
    EXPECT_FALSE(queueExists(kOutputQueueS));
  }
}

TEST_F(ServiceLoop, QueuesAreCreatedForOwnerAndGroupWithTheRecordSizes) {
  // With a zero mask the permission bits seen below are exactly those the service asked for; a
  // usual mask would hide the group's write bit. The child starts in the constructor, so the old
  // mask can return right after it.
  const mode_t previousMask = umask(0);  // the child inherits it
  TempDir out;
  ServiceRun run({out.path()});
  umask(previousMask);
  ASSERT_TRUE(run.ready());
  for (const auto& [name, size] : {std::pair{kInputQueueS, kInputMessageSize},
                                   std::pair{kOutputQueueS, kOutputMessageSizeS}}) {
    CQueueDescriptor queue(mq_open(name, O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(queue.valid()) << name;
    struct stat info;
    // On Linux a queue descriptor is a file descriptor, so fstat gives the queue's mode.
    ASSERT_EQ(0, fstat(queue.get(), &info));
    EXPECT_EQ(0660u, info.st_mode & 07777) << name;
    mq_attr attributes{};
    ASSERT_EQ(0, mq_getattr(queue.get(), &attributes));
    EXPECT_EQ(kQueueMaxMessages, attributes.mq_maxmsg);
    EXPECT_EQ(size, attributes.mq_msgsize) << name;
  }
}

// The absence of the mode S queues while the service is running shows that the mode picks the
// names.
TEST_F(ServiceLoop, ModeSVUsesItsOwnQueuesAndSendsCladdingRecords) {
  TempDir out;
  ServiceRun run({out.path()}, false);
  ASSERT_TRUE(run.ready());
  EXPECT_FALSE(queueExists(kInputQueueS));
  EXPECT_FALSE(queueExists(kOutputQueueS));
  run.send(sample(0, 1));
  run.send(sample(0, 2));
  ASSERT_TRUE(run.waitForRecords(2));
  ASSERT_TRUE(run.waitForSent(1));
  EXPECT_EQ(std::vector<double>{2}, run.drainTags(sizeof(CTirelOutputSV)));
  CQueueDescriptor output(mq_open(kOutputQueueSV, O_RDONLY | O_NONBLOCK));
  mq_attr attributes{};
  ASSERT_EQ(0, mq_getattr(output.get(), &attributes));
  EXPECT_EQ(kOutputMessageSizeSV, attributes.mq_msgsize);
}

// Both programs must stop at the argument check, before any queue is made, so there is no ready()
// to wait for.
TEST_F(ServiceLoop, MissingFolderArgumentPrintsUsageAndOpensNothing) {
  for (const char* program : {SCRIPTED_SERVICE_BIN, STRESS_SERVICE_BIN}) {
    ChildProcess service({program});
    ASSERT_TRUE(service.wait());
    EXPECT_EQ(1, service.exitCode());
    EXPECT_EQ(std::string("incorrect input parameters\nusage:\n") + program + " [output_folder]\n",
              service.output());
    EXPECT_FALSE(queueExists(kInputQueueS));
    EXPECT_FALSE(queueExists(kOutputQueueS));
  }
}

TEST_F(ServiceLoop, NewDayMovesTheModuleToTheNextDaysFile) {
  TempDir out;
  ServiceRun run({out.path()});
  ASSERT_TRUE(run.ready());
  // 86399 seconds after midnight is 23:59:59, the last second of the 7th; one second more is
  // 00:00:00 on the 8th. The closing line must then appear in the new file only.
  run.send(sample(0, 1, kMarch7 + 86399));
  run.send(sample(0, 2, kMarch7 + 86400));
  ASSERT_TRUE(waitUntil([&] { return !run.report(0, "08").empty(); }));
  run.process().signal(SIGTERM);
  ASSERT_TRUE(run.process().wait());
  EXPECT_EQ("2024.03.07_23:59:59 result 0\n", run.report(0, "07"));
  EXPECT_EQ("2024.03.08_00:00:00 result 0\nmodule deleted\n", run.report(0, "08"));
}

}  // namespace
