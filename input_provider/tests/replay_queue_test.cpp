// input_provider as a process against a real input queue, read by the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <mqueue.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "common/message_queue.h"
#include "common/queue_records.h"
#include "common/testing/process_runner.h"
#include "input_provider/tests/recorded_files.h"

namespace {

using replaytest::blockM;
using replaytest::blockT;
using replaytest::sampleValue;
using testsupport::ChildProcess;
using testsupport::TempDir;
using testsupport::writeFile;

const std::string kProgram = INPUT_PROVIDER_BIN;
// Midnights in UTC, as the expected timestamps are plain Unix seconds: 17762 * 86400 = 1534636800
// is 00:00 on 19 August 2018, and 17763 gives the next day.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kAug19 = 17762 * kDay;  // days from 1 January 1970
constexpr std::int64_t kAug20 = 17763 * kDay;

// The program prints these sizes at its start, so a change to either record's layout fails every
// test that compares the whole output, until the numbers here follow it.
const std::string kStartLines =
    "NaN values is nan\n"
    "size struct CTirelOutputS = 456\n"
    "sizeof(struct CTirelInput) = 512\n"
    "sizeof(long) = 8\n"
    "sizeof(unsigned int) = 4\n"
    "sizeof(double) = 8\n"
    "sizeof(struct timespec) = 16\n";

// words counts the whole command line including the program's own name: program and folder make 2,
// and adding "--rate 1000000" makes 4.
std::string startLines(const std::string& folder, int words = 2) {
  return "input_folder = " + folder + "\nparameters count = " + std::to_string(words) + "\n" +
         kStartLines;
}

// Opens without O_CREAT, so the probe can't create the name it asks about. Any failure to open
// counts as absent, not just a missing name.
bool queueNameExists() {
  CQueueDescriptor queue(mq_open(kInputQueueS, O_RDONLY));
  return queue.valid();
}

// Blocks are joined in the order given, without sorting, so a test decides the order of seconds
// within its file. Each number is an offset from the start of the day named by the file.
std::string blocksM(std::initializer_list<std::int64_t> seconds) {
  std::string text;
  for (auto s : seconds) text += blockM(s);
  return text;
}
std::string blocksT(std::initializer_list<std::int64_t> seconds) {
  std::string text;
  for (auto s : seconds) text += blockT(s);
  return text;
}

// Each test writes recordings into folder, optionally creates the queue, starts the program and
// then either drains the records or just waits for the exit. A POSIX queue outlives its name while
// a descriptor is open, so drain can go on reading after the program has unlinked the name. Tests
// that check whether the program leaves the name behind rely on starting with no name at all.
class ReplayProgram : public ::testing::Test {
 protected:
  // A queue left by an earlier run would keep its old message size and contents, because O_CREAT
  // doesn't alter an existing queue. The result is ignored since the name is usually absent.
  void SetUp() override { mq_unlink(kInputQueueS); }
  // Runs after a failed ASSERT too, and removes the name in the tests where the program is
  // expected to leave it behind.
  void TearDown() override { mq_unlink(kInputQueueS); }

  // The test's end of the input queue, created before the program starts.
  void openQueue(long messageSize = kInputMessageSize) {
    // The leading :: is needed: inside the fixture the plain name would find this member function
    // instead of the shared helper.
    queue = CQueueDescriptor(::openQueue(kInputQueueS, O_RDONLY | O_CREAT, messageSize));
    ASSERT_TRUE(queue.valid()) << errno;
  }

  // Receives records until the program has ended and the queue is empty.
  std::vector<CTirelInput> drain(ChildProcess& program) {
    std::vector<CTirelInput> records;
    for (;;) {
      // The buffer has to be at least as large as the queue's message size, or the receive fails
      // with EMSGSIZE instead of delivering anything.
      CTirelInput record;
      timespec deadline;
      // mq_timedreceive takes an absolute CLOCK_REALTIME time, not a duration, so the deadline is
      // computed afresh for each receive.
      clock_gettime(CLOCK_REALTIME, &deadline);
      deadline.tv_nsec += 100 * 1000 * 1000;
      // Carries into the seconds, because tv_nsec must stay below 1000000000: 950000000 +
      // 100000000 = 1050000000 becomes one more second and 50000000. An unnormalised value would
      // make the call fail with EINVAL when it has to wait.
      if (deadline.tv_nsec >= 1000000000) deadline.tv_sec += 1, deadline.tv_nsec -= 1000000000;
      const ssize_t got = mq_timedreceive(queue.get(), reinterpret_cast<char*>(&record),
                                          sizeof record, nullptr, &deadline);
      if (got == static_cast<ssize_t>(sizeof record)) {
        records.push_back(record);
        continue;
      }
      // The ordinary case here is a timeout, which returns -1. A message of some other length also
      // gets here and fails the test.
      EXPECT_EQ(-1, got);
      // A timeout alone doesn't end the loop: a paced or slow program may leave the queue empty
      // for longer than 100 ms between records.
      if (!program.running()) break;
    }
    EXPECT_TRUE(program.wait());
    return records;
  }

  // The two names differ only in the letter before ".stress", which is what makes them a pair for
  // the program. An empty or shorter t is allowed and gives unpaired samples.
  void writeDay(const std::string& stem, const std::string& m, const std::string& t) {
    writeFile(folder / (stem + "M.stress"), m);
    writeFile(folder / (stem + "T.stress"), t);
  }

  TempDir folder;
  CQueueDescriptor queue;
};

// date is the day's midnight, or 0 for a file without a date. Expected values depend on the second
// as well as the index, so a record that joins an M block to the T block of another second fails
// here.
void expectSample(const CTirelInput& record, std::int64_t date, std::int64_t seconds) {
  EXPECT_EQ(date + seconds, record.time.tv_sec);
  EXPECT_EQ(0, record.time.tv_nsec);
  for (int i = 0; i < kValuesMCount; ++i) EXPECT_EQ(sampleValue(seconds, i), record.valuesM[i]);
  // The T block of the same second.
  for (int j = 0; j < kValuesTCount; ++j) EXPECT_EQ(sampleValue(seconds, j), record.valuesT[j]);
}

// Runs the same expectations under two time zones. Moscow is three hours ahead of UTC, so a date
// converted as local time would be off by 10800 seconds there while still passing under UTC.
class ReplayInZone : public ReplayProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReplayInZone, TwoDaysAreSentInFileOrderWithHourlyLines) {
  openQueue();
  // The later day is written first, so that creation order differs from the name order the records
  // must follow.
  writeDay("qbx1_2018_08_20", blocksM({0, 1}), blocksT({0, 1}));
  // The seconds fall into hours 0, 1, 1 and 2, so three hour lines are expected for four samples:
  // 3601 is still in hour 1 and prints none.
  writeDay("qbx1_2018_08_19", blocksM({0, 3600, 3601, 7200}), blocksT({0, 3600, 3601, 7200}));
  ChildProcess program({kProgram, folder.path()},
                       {.environment = {std::string("TZ=") + GetParam()}});
  const std::vector<CTirelInput> records = drain(program);

  EXPECT_EQ(0, program.exitCode());
  ASSERT_EQ(6u, records.size());
  expectSample(records[0], kAug19, 0);
  expectSample(records[1], kAug19, 3600);
  expectSample(records[2], kAug19, 3601);
  expectSample(records[3], kAug19, 7200);
  expectSample(records[4], kAug20, 0);
  expectSample(records[5], kAug20, 1);
  // The whole output is compared, so order counts: all M files are listed before the T files, then
  // each day is processed in turn. "Input file ended prematurely" closes each day even in this
  // successful run with status 0.
  EXPECT_EQ(startLines(folder.path()) +
                "qbx1_2018_08_19M.stress is file\n"
                "qbx1_2018_08_20M.stress is file\n"
                "qbx1_2018_08_19T.stress is file\n"
                "qbx1_2018_08_20T.stress is file\n"
                "Process file " +
                folder / "qbx1_2018_08_19M.stress" +
                "\n"
                "lCurDate =  " +
                std::to_string(kAug19) +
                "\n"
                "Time from day start 0\n"
                "Time from day start 1\n"
                "Time from day start 2\n"
                "Input file ended prematurely\n"
                "Process file " +
                folder / "qbx1_2018_08_20M.stress" +
                "\n"
                "lCurDate =  " +
                std::to_string(kAug20) +
                "\n"
                "Time from day start 0\n"
                "Input file ended prematurely\n",
            program.output());
  // The test still holds its own descriptor here, so this checks that the program removed the
  // name, not that the queue is gone.
  EXPECT_FALSE(queueNameExists());
}

INSTANTIATE_TEST_SUITE_P(Zones, ReplayInZone, ::testing::Values("UTC", "Europe/Moscow"));

TEST_F(ReplayProgram, UnpairedAndUndatedDaysSendWhatTheyCan) {
  openQueue();
  // A T file shorter than its M file: the unpaired M sample is not sent.
  writeDay("qbx1_2018_08_19", blocksM({5, 6, 7}), blocksT({5, 6}));
  // An M file without its T file sends nothing and names what it dropped.
  writeFile(folder / "qbx1_2018_08_20M.stress", blocksM({8}));
  // No date in the name: the samples carry only their seconds.
  writeDay("qbx1_undated", blocksM({9}), blocksT({9}));
  // The high rate keeps the test quick and also takes the option through a successful run, at a
  // value the program must accept.
  ChildProcess program({kProgram, folder.path(), "--rate", "1000000"});
  const std::vector<CTirelInput> records = drain(program);

  EXPECT_EQ(0, program.exitCode());
  ASSERT_EQ(3u, records.size());
  expectSample(records[0], kAug19, 5);
  expectSample(records[1], kAug19, 6);
  // With no date the base is 0, so the record's time is just 9 seconds.
  expectSample(records[2], 0, 9);
  const std::string out = program.output();
  EXPECT_NE(std::string::npos, out.find("parameters count = 4\n"));
  // A single dropped block is still reported as a range, "8 to 8". Matching one joined string also
  // proves that the lines follow each other directly, with no hour line between them.
  EXPECT_NE(std::string::npos,
            out.find("Process file " + folder / "qbx1_2018_08_20M.stress" + "\nlCurDate =  " +
                     std::to_string(kAug20) + "\ndropped blocks of seconds 8 to 8 of " +
                     folder / "qbx1_2018_08_20M.stress" + ": no block of the same second in " +
                     folder / "qbx1_2018_08_20T.stress" + "\nInput file ended prematurely\n"))
      << out;
  EXPECT_NE(std::string::npos, out.find("lCurDate =  0\n"));
}

TEST_F(ReplayProgram, FolderNameHoldingTheMaskDoesNotMisleadThePairing) {
  openQueue();
  // The directory name itself contains "M.stress", so the partner's name must be formed by
  // changing the file name and not the first match in the full path.
  const std::string recordings = folder / "archiveM.stress";
  ASSERT_EQ(0, mkdir(recordings.c_str(), 0755));
  writeFile(recordings + "/qbx1_2018_08_19M.stress", blocksM({1}));
  writeFile(recordings + "/qbx1_2018_08_19T.stress", blocksT({1}));
  writeFile(folder / "archiveT.stress", blocksT({1234}));  // what "first occurrence" would open
  ChildProcess program({kProgram, recordings});
  const std::vector<CTirelInput> records = drain(program);
  ASSERT_EQ(1u, records.size());
  expectSample(records[0], kAug19, 1);
}

// Marks a file immutable, so that even root cannot open it for writing.
class CImmutableFile {
 public:
  // ok() stays false where the file system has no such flag or the process lacks the privilege to
  // set it; the caller decides what that means.
  explicit CImmutableFile(const std::string& path) : path_(path) { ok_ = setFlag(true); }
  ~CImmutableFile() {
    // An immutable file can't be deleted, so the flag has to go before the temporary folder is
    // cleaned up. Locks local to a test body are destroyed before the fixture's folder, which
    // gives that order.
    if (ok_) setFlag(false);
  }
  bool ok() const { return ok_; }

 private:
  bool setFlag(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first so that only the immutable bit changes and the file's other
    // attributes survive. If the read fails, the && below skips the write, which would otherwise
    // store flags that were never read.
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  std::string path_;
  bool ok_ = false;
};

TEST_F(ReplayProgram, ReadOnlyRecordingIsReplayed) {
  openQueue();
  writeDay("qbx1_2018_08_19", blocksM({1, 2}), blocksT({1, 2}));
  const std::string m = folder / "qbx1_2018_08_19M.stress";
  const std::string t = folder / "qbx1_2018_08_19T.stress";
  ASSERT_EQ(0, chmod(m.c_str(), 0444));
  ASSERT_EQ(0, chmod(t.c_str(), 0444));
  // Comes after the chmod calls, since an immutable file refuses a change of mode.
  CImmutableFile lockM(m), lockT(t);
  // For an ordinary user mode 0444 is enough, so failed locks matter only to root, whom permission
  // bits don't stop.
  if (geteuid() == 0 && !(lockM.ok() && lockT.ok())) {
    GTEST_SKIP() << "root ignores permissions and the files cannot be made immutable here";
  }
  ChildProcess program({kProgram, folder.path()});
  const std::vector<CTirelInput> records = drain(program);
  EXPECT_EQ(0, program.exitCode());
  ASSERT_EQ(2u, records.size());
  expectSample(records[0], kAug19, 1);
  expectSample(records[1], kAug19, 2);
}

TEST_F(ReplayProgram, QueueOfTheWrongMessageSizeFailsEachDayAndTheRun) {
  openQueue(256);  // an existing queue keeps its smaller message size
  writeDay("qbx1_2018_08_19", blocksM({0, 1}), blocksT({0, 1}));
  writeDay("qbx1_2018_08_20", blocksM({3600}), blocksT({3600}));
  ChildProcess program({kProgram, folder.path()});
  // Waits without draining: every send is expected to fail, so there is nothing to receive.
  ASSERT_TRUE(program.wait());
  EXPECT_EQ(1, program.exitCode());
  const std::string failure =
      "failed to write sensors data to mq, errno = " + std::to_string(EMSGSIZE) +
      "\nFailed to write data to mq\n";
  const std::string out = program.output();
  // The first day stops at its first block: the failure follows the line for hour 0, and "Process
  // file " right after it shows that the run still moves on to the next day.
  EXPECT_NE(std::string::npos, out.find("lCurDate =  " + std::to_string(kAug19) +
                                        "\nTime from day start 0\n" + failure + "Process file "));
  // Second 3600 is 3600 / 3600 = hour 1, hence the 1 in this day's line.
  EXPECT_NE(std::string::npos, out.find("lCurDate =  " + std::to_string(kAug20) +
                                        "\nTime from day start 1\n" + failure));
  // That line belongs to a day read to its end; a day given up on a failed send must not print it.
  EXPECT_EQ(std::string::npos, out.find("Input file ended prematurely"));
  EXPECT_FALSE(queueNameExists());
}

TEST_F(ReplayProgram, FolderWithoutFilesEndsNormallyAndRemovesTheQueueName) {
  // A name without the expected ending is neither listed nor processed, so only the start lines
  // appear.
  writeFile(folder / "notes.txt", "");
  ChildProcess program({kProgram, folder.path()});
  ASSERT_TRUE(program.wait());
  EXPECT_EQ(0, program.exitCode());
  EXPECT_EQ(startLines(folder.path()), program.output());
  EXPECT_FALSE(queueNameExists());
}

TEST_F(ReplayProgram, RegularFileAsTheFolderPrintsUsageAfterCreatingTheQueue) {
  writeFile(folder / "file", "");
  ChildProcess program({kProgram, folder / "file"});
  ASSERT_TRUE(program.wait());
  EXPECT_EQ(1, program.exitCode());
  EXPECT_EQ(startLines(folder / "file") + "usage:\n" + kProgram + " input_file_path\n",
            program.output());
  // No test code created the queue here, so the name shows that the program opens the queue before
  // it examines the folder, and that this exit leaves the name in place.
  EXPECT_TRUE(queueNameExists());
}

TEST_F(ReplayProgram, MissingFolderEndsSilentlyWithStatusOne) {
  ChildProcess program({kProgram, folder / "missing"});
  ASSERT_TRUE(program.wait());
  EXPECT_EQ(1, program.exitCode());
  // Unlike a regular file given as the folder, a missing one brings no usage text; the status is
  // the only sign of failure.
  EXPECT_EQ(startLines(folder / "missing"), program.output());
  EXPECT_TRUE(queueNameExists());
}

TEST_F(ReplayProgram, NoArgumentPrintsUsage) {
  ChildProcess program({kProgram});
  ASSERT_TRUE(program.wait());
  EXPECT_EQ(1, program.exitCode());
  EXPECT_EQ("incorrect input parameters\nusage:\n" + kProgram + " input_file_path\n",
            program.output());
  // Refused before even the start lines, and so before the queue is created.
  EXPECT_FALSE(queueNameExists());
}

TEST_F(ReplayProgram, WaitsWhileTheQueueIsFull) {
  openQueue();
  std::string m, t;
  // Fifteen has to exceed kQueueMaxMessages; otherwise the program could send everything and end
  // without ever being held up.
  for (int second = 0; second < 15; ++second) m += blockM(second), t += blockT(second);
  writeDay("qbx1_2018_08_19", m, t);
  ChildProcess program({kProgram, folder.path()});
  mq_attr attributes{};
  // Nothing is received until drain below, so the count can only rise to the limit and stay there.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return mq_getattr(queue.get(), &attributes) == 0 && attributes.mq_curmsgs == kQueueMaxMessages;
  }));
  // Held, not ended: it sleeps in its wait for room, a blocking send
  // ("wq_sleep") or a poll (a replay that dropped or gave up would end).
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return !program.running() || testsupport::sleepsIn(program.pid(), "wq_sleep") ||
           testsupport::sleepsIn(program.pid(), "poll");
  }));
  // The wait above also succeeds when the program has ended, so that a wrong exit shows at once
  // instead of after a timeout; this line tells the two apart.
  EXPECT_TRUE(program.running());
  const std::vector<CTirelInput> records = drain(program);
  EXPECT_EQ(0, program.exitCode());
  // Draining makes room and releases the waiting program; all fifteen must then arrive in order,
  // with none lost or repeated.
  ASSERT_EQ(15u, records.size());
  for (int second = 0; second < 15; ++second) expectSample(records[second], kAug19, second);
}

}  // namespace

// --rate N: the k-th sample leaves no earlier than k / N seconds after the
// first, and every sample still arrives; a rate that is no such number is
// refused before anything is opened.
TEST_F(ReplayProgram, RatePacesTheSamples) {
  openQueue();
  std::string m, t;
  for (int second = 0; second < 11; ++second) m += blockM(second), t += blockT(second);
  writeDay("qbx1_2018_08_19", m, t);
  // Taken before the start, so the program's launch time can only lengthen the measured span. The
  // steady clock keeps adjustments of the system time out of it.
  const auto started = std::chrono::steady_clock::now();
  ChildProcess program({kProgram, folder.path(), "--rate", "20"});
  const std::vector<CTirelInput> records = drain(program);
  // The eleventh sample has k = 10 and may leave no earlier than 10 / 20 = 0.5 s after the first.
  // Only a lower bound is checked, so a slow machine can't fail it.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  EXPECT_EQ(0, program.exitCode());
  EXPECT_EQ(11u, records.size());
}

TEST_F(ReplayProgram, BadRateIsRefusedWithTheUsage) {
  // In turn: no number, zero, negative, exponent form, too large, and empty. "1e3" is refused
  // although it could be read as 1000, and 2000000 lies above the accepted range while other tests
  // pass 1000000.
  for (const std::vector<std::string>& rate : {std::vector<std::string>{"--rate"},
                                               {"--rate", "0"},
                                               {"--rate", "-5"},
                                               {"--rate", "1e3"},
                                               {"--rate", "2000000"},
                                               {"--rate", ""}}) {
    // The folder exists, so the rate is the only thing left to refuse.
    std::vector<std::string> argv = {kProgram, folder.path()};
    argv.insert(argv.end(), rate.begin(), rate.end());
    ChildProcess program(argv);
    ASSERT_TRUE(program.wait());
    EXPECT_EQ(1, program.exitCode());
    EXPECT_EQ("incorrect input parameters\nusage:\n" + kProgram + " input_file_path\n",
              program.output());
    EXPECT_FALSE(queueNameExists());
  }
}

// The whole command line is read: the options may come before the folder,
// and a word not understood anywhere is refused with the usage before
// anything is opened (a misspelt --rate must not replay at full speed).
TEST_F(ReplayProgram, TheWholeCommandLineIsRead) {
  openQueue();
  ChildProcess before({kProgram, "--rate", "1000000", folder.path()});
  ASSERT_TRUE(before.wait());
  EXPECT_EQ(0, before.exitCode());
  // The folder is empty, so a good run prints just the start lines. They also prove that the path,
  // and not "--rate", was taken as the folder.
  EXPECT_EQ(startLines(folder.path(), 4), before.output());
  // The refusals below check that no queue name exists, so this test's own queue must be gone
  // first.
  queue.close();
  mq_unlink(kInputQueueS);

  // A misspelt option with its value, a stray word, a second folder, an unknown option and a lone
  // dash; each follows a valid folder, so only the added words can cause the refusal.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"--rat", "5"},
                                                {"extra"},
                                                {folder / "other"},
                                                {"--check"},
                                                {"-"}}) {
    std::vector<std::string> argv = {kProgram, folder.path()};
    argv.insert(argv.end(), words.begin(), words.end());
    // Names the case in a failure message, as all five share the same expectations.
    SCOPED_TRACE(words.front());
    ChildProcess program(argv);
    ASSERT_TRUE(program.wait());
    EXPECT_EQ(1, program.exitCode());
    EXPECT_EQ("incorrect input parameters\nusage:\n" + kProgram + " input_file_path\n",
              program.output());
    EXPECT_FALSE(queueNameExists());
  }
  // A valid option doesn't stand in for the folder, which is still required.
  ChildProcess optionOnly({kProgram, "--rate", "5"});
  ASSERT_TRUE(optionOnly.wait());
  EXPECT_EQ(1, optionOnly.exitCode());
  EXPECT_FALSE(queueNameExists());
}
