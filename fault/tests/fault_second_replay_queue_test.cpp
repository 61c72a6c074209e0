// Two replays, one after the other, against one running service. The first
// removes the input queue's name at its end; the second makes a new queue
// under the name. The service must notice while idle and read the new
// queue, so that the second replay ends and its day is reported.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"
#include "input_provider/tests/recorded_files.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;
using testsupport::writeFile;

// 15 blocks: more than the queue holds, so a replay nobody reads blocks.
void writeDay(const TempDir& folder, const std::string& date) {
  std::string textM;
  std::string textT;
  for (int k = 0; k < 15; ++k) {
    textM += replaytest::blockM(3600 + 60 * k);
    textT += replaytest::blockT(3600 + 60 * k);
  }
  writeFile(folder / ("qbx1_" + date + "M.stress"), textM);
  writeFile(folder / ("qbx1_" + date + "T.stress"), textT);
}

TEST(FaultSecondReplay, ReachesTheServiceThatIsStillRunning) {
  testsupport::ScopedTimeZone zone("Europe/Moscow");
  TempDir first;
  TempDir second;
  writeDay(first, "2018_08_20");
  writeDay(second, "2018_08_21");
  TempDir output;
  auto [receiver, service, input] = faulttest::startRunningService({output.path()});
  ASSERT_TRUE(input.valid());

  for (const TempDir* recording : {&first, &second}) {
    ChildProcess replay({INPUT_PROVIDER_BIN, recording->path()});
    ASSERT_TRUE(replay.wait(std::chrono::seconds(30)))
        << "the replay waits on a queue nobody reads";
    EXPECT_EQ(0, replay.exitCode()) << replay.output();
  }
  // The second replay removed the name too: once the service has taken the
  // rest of that queue, it opens the name a second time.
  const std::string reopened =
      "Input_receiver: queue /steamgen_input_mq_s was removed or replaced: opened again\n";
  ASSERT_TRUE(testsupport::waitUntil([&service = service, &reopened] {
    const std::string lines = service->output();
    const std::size_t firstLine = lines.find(reopened);
    return firstLine != std::string::npos &&
           lines.find(reopened, firstLine + 1) != std::string::npos;
  })) << service->output();
  ASSERT_TRUE(service->running()) << service->output();
  service->signal(SIGTERM);
  ASSERT_TRUE(service->wait());

  std::vector<CTirelInput> records = faulttest::expectedSamples(first.path());
  const std::vector<CTirelInput> later = faulttest::expectedSamples(second.path());
  records.insert(records.end(), later.begin(), later.end());
  EXPECT_EQ(faulttest::expectedReports(records), faulttest::readTree(output.path()));
}

}  // namespace
