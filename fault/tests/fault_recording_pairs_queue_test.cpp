// Recordings whose M and T files fall out of step (a block lost from one
// file only), or with a corrupted block header. No sample may carry the
// values of another second, and a block that cannot belong to the day is
// skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"
#include "input_provider/tests/recorded_files.h"

namespace {

using testsupport::TempDir;
using testsupport::writeFile;

constexpr std::int64_t kAug20 = 17763 * 86400;  // UTC midnight

std::string blocks(std::string (*block)(std::int64_t),
                   std::initializer_list<std::int64_t> seconds) {
  std::string text;
  for (const std::int64_t second : seconds) text += block(second);
  return text;
}

// Each sample's seconds, after checking that its M and T values were
// recorded at that very second.
std::vector<std::int64_t> pairedSeconds(const std::vector<CTirelInput>& samples) {
  std::vector<std::int64_t> seconds;
  for (const CTirelInput& sample : samples) {
    const std::int64_t second = sample.time.tv_sec - kAug20;
    EXPECT_EQ(replaytest::sampleValue(second, 0), sample.valuesM[0]) << second;
    EXPECT_EQ(replaytest::sampleValue(second, 0), sample.valuesT[0]) << second;
    seconds.push_back(second);
  }
  return seconds;
}

TEST(FaultRecordingPairs, BlocksOutOfStepArePairedBySecond) {
  testsupport::ScopedTimeZone zone("UTC");
  TempDir folder;
  const std::string pathM = folder / "qbx1_2018_08_20M.stress";
  const std::string pathT = folder / "qbx1_2018_08_20T.stress";
  // T lost the blocks of 600 and 1200, M the block of 2400.
  writeFile(pathM, blocks(replaytest::blockM, {0, 600, 1200, 1800, 3000, 3600}));
  writeFile(pathT, blocks(replaytest::blockT, {0, 1800, 2400, 3000, 3600}));
  std::string lines;
  const std::vector<CTirelInput> samples = faulttest::replayFolder(folder.path(), lines);
  EXPECT_EQ((std::vector<std::int64_t>{0, 1800, 3000, 3600}), pairedSeconds(samples));
  EXPECT_NE(std::string::npos, lines.find("dropped blocks of seconds 600 to 1200 of " + pathM +
                                          ": no block of the same second in " + pathT + "\n"))
      << lines;
  EXPECT_NE(std::string::npos, lines.find("dropped blocks of seconds 2400 to 2400 of " + pathT +
                                          ": no block of the same second in " + pathM + "\n"))
      << lines;
  EXPECT_EQ(faulttest::expectedSamples(folder.path()).size(), samples.size());
}

TEST(FaultRecordingPairs, BlockWithAHeaderOutsideTheDayIsSkipped) {
  testsupport::ScopedTimeZone zone("UTC");
  TempDir folder;
  const std::string pathM = folder / "qbx1_2018_08_20M.stress";
  // The block of 54000 carries a corrupted header: 540000.
  writeFile(pathM, replaytest::blockM(0) + "540000\n" + replaytest::blockM(54000).substr(6) +
                       replaytest::blockM(60000));
  writeFile(folder / "qbx1_2018_08_20T.stress", blocks(replaytest::blockT, {0, 54000, 60000}));
  std::string lines;
  const std::vector<CTirelInput> samples = faulttest::replayFolder(folder.path(), lines);
  EXPECT_EQ((std::vector<std::int64_t>{0, 60000}), pairedSeconds(samples));
  EXPECT_NE(std::string::npos, lines.find("skipped block 2 of " + pathM +
                                          ": header second 540000 is not a second of the day\n"))
      << lines;
}

}  // namespace
