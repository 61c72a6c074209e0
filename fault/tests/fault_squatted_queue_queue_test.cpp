// Queue names are system-wide: another local user can create the system's
// queues first, open to everyone, and then inject samples or read results.
// Every program must refuse such a queue, say whose it is, end with status 1
// and neither send into it nor take from it.
#include <gtest/gtest.h>
#include <mqueue.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

// A queue as another user would leave it: given owner, given mode.
CQueueDescriptor squatQueue(const char* name, long messageSize, uid_t owner, mode_t mode) {
  mq_attr attributes{};
  attributes.mq_maxmsg = kQueueMaxMessages;
  attributes.mq_msgsize = messageSize;
  CQueueDescriptor queue(mq_open(name, O_RDWR | O_CREAT | O_EXCL, 0600, &attributes));
  if (!queue.valid() || fchown(queue.get(), owner, owner) != 0 || fchmod(queue.get(), mode) != 0) {
    return CQueueDescriptor();
  }
  return queue;
}

struct SquatCase {
  const char* program;
  const char* queueName;
  long messageSize;
  bool preloaded;  // a record waits in the queue, which must stay there
  const char* linePrefix;
};

const SquatCase kCases[] = {
    {STRESS_SERVICE_BIN, kInputQueueS, kInputMessageSize, true, "Input_receiver: "},
    {STRESS_SERVICE_BIN, kOutputQueueS, kOutputMessageSizeS, false, "Output_provider: "},
    {INPUT_PROVIDER_BIN, kInputQueueS, kInputMessageSize, false, ""},
    {OUTPUT_RECEIVER_BIN, kOutputQueueS, kOutputMessageSizeS, true, "Output_receiver: "},
    {RESULT_RECORDER_BIN, kOutputQueueS, kOutputMessageSizeS, true, "Result recorder: "},
};

struct Squatter {
  bool otherUser;  // else root
  mode_t mode;
};

void PrintTo(const Squatter& squatter, std::ostream* out) {
  *out << (squatter.otherUser ? "nobody" : "root") << " 0" << std::oct << squatter.mode;
}

std::string caseName(const ::testing::TestParamInfo<Squatter>& info) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.param.mode));
  return std::string(info.param.otherUser ? "Nobody_" : "Root_") + mode;
}

class FaultSquattedQueue : public ::testing::TestWithParam<Squatter> {};

TEST_P(FaultSquattedQueue, EveryProgramRefusesTheQueueAndLeavesItsContent) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody here";
  if (geteuid() != 0) GTEST_SKIP() << "giving a queue to another user needs root";
  testsupport::ScopedTimeZone zone("Europe/Moscow");
  const mode_t mode = GetParam().mode;
  const uid_t owner = GetParam().otherUser ? nobody->pw_uid : 0;
  TempDir recording;
  testsupport::writeFile(recording / "qbx1_2024_03_07M.stress", "60\n10JEA10FG909;889.7\n");
  testsupport::writeFile(recording / "qbx1_2024_03_07T.stress", "60\n10JEC11FM901;2\n");
  for (const SquatCase& squat : kCases) {
    SCOPED_TRACE(std::string(squat.program) + " on " + squat.queueName);
    CQueueDescriptor planted = squatQueue(squat.queueName, squat.messageSize, owner, mode);
    ASSERT_TRUE(planted.valid()) << std::strerror(errno);
    if (squat.preloaded) {
      const std::string bytes(static_cast<std::size_t>(squat.messageSize), '\x01');
      ASSERT_EQ(0, mq_send(planted.get(), bytes.data(), bytes.size(), 0));
    }
    TempDir output;
    std::vector<std::string> command = {squat.program};
    if (std::string(squat.program) == STRESS_SERVICE_BIN) command.push_back(output.path());
    if (std::string(squat.program) == INPUT_PROVIDER_BIN) command.push_back(recording.path());
    if (std::string(squat.program) == RESULT_RECORDER_BIN) {
      command.push_back(output.path() + "/results.sqlite");
    }
    ChildProcess program(command);
    ASSERT_TRUE(program.wait()) << "the program went on with a planted queue";
    EXPECT_EQ(1, program.exitCode());
    char expected[160];
    std::snprintf(expected, sizeof expected, "%squeue %s refused: owner uid %u, mode %04o",
                  squat.linePrefix, squat.queueName, static_cast<unsigned>(owner),
                  static_cast<unsigned>(mode));
    // The recorder, like every failure of its own, says it on standard error.
    const std::string said = program.output() + program.errors();
    EXPECT_NE(std::string::npos, said.find(expected)) << said;
    EXPECT_EQ(squat.preloaded ? 1 : 0, faulttest::pendingOn(planted));
    if (std::string(squat.program) != RESULT_RECORDER_BIN) {
      EXPECT_TRUE(faulttest::readTree(output.path()).empty());
    }
    planted.close();
    testsupport::removeSystemQueues();
  }
}

// Another owner, even with the system's own mode; root's queue open to all;
// another owner's queue open to all.
INSTANTIATE_TEST_SUITE_P(OwnersAndModes, FaultSquattedQueue,
                         ::testing::Values(Squatter{true, 0660}, Squatter{false, 0666},
                                           Squatter{true, 0666}),
                         caseName);

}  // namespace
