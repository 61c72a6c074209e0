// A recording folder with unreadable, empty, binary and huge-line files among
// good days. The replay must neither stop nor hang on them, and must send
// exactly the samples its readers make of the folder, in order. A bad file
// costs the good day after it nothing (see the test).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"
#include "input_provider/sensor_tables.h"

namespace {

using testsupport::TempDir;
using testsupport::writeFile;

std::string dayText(const SValueDesc* table, int count, int blocks, double base) {
  std::string text;
  for (int b = 0; b < blocks; ++b) {
    text += std::to_string(600 * b) + "\n";
    for (int i = 0; i < count; ++i) {
      text += table[i].strName + ";" + std::to_string(base + b + 0.01 * i) + "\n";
    }
  }
  return text;
}

void writeGoodDay(const TempDir& folder, const std::string& date, int blocks) {
  writeFile(folder / ("qbx1_" + date + "M.stress"),
            dayText(g_ValueDescM, kValuesMCount, blocks, 1.0));
  writeFile(folder / ("qbx1_" + date + "T.stress"),
            dayText(g_ValueDescT, kValuesTCount, blocks, 2.0));
}

TEST(FaultRecordingFolder, BadFilesAmongGoodDays) {
  testsupport::ScopedTimeZone zone("UTC");  // the dates below are UTC days
  TempDir folder;
  writeGoodDay(folder, "2018_08_20", 3);
  // Empty pair.
  writeFile(folder / "qbx1_2018_08_21M.stress", "");
  writeFile(folder / "qbx1_2018_08_21T.stress", "");
  // Binary M without its T file.
  std::mt19937 random(7);
  std::string binary(4096, '\0');
  for (char& c : binary) c = static_cast<char>(random());
  writeFile(folder / "qbx1_2018_08_22M.stress", binary);
  writeGoodDay(folder, "2018_08_23", 2);
  // A regular file whose every read fails, with a good T file.
  ASSERT_EQ(0, symlink("/proc/self/mem", (folder / "qbx1_2018_08_24M.stress").c_str()));
  writeFile(folder / "qbx1_2018_08_24T.stress", dayText(g_ValueDescT, kValuesTCount, 1, 2.0));
  // One line of 16 MB (64 read chunks) without a line end, with a good T file.
  writeFile(folder / "qbx1_2018_08_25M.stress", std::string(16 << 20, 'x'));
  writeFile(folder / "qbx1_2018_08_25T.stress", dayText(g_ValueDescT, kValuesTCount, 1, 2.0));
  // Entries the scan must pass over.
  ASSERT_EQ(0, symlink("/nonexistent", (folder / "qbx1_2018_08_26M.stress").c_str()));
  ASSERT_EQ(0, mkdir((folder / "qbx1_2018_08_27M.stress").c_str(), 0755));
  ASSERT_EQ(0, mkfifo((folder / "qbx1_2018_08_28M.stress").c_str(), 0644));
  writeGoodDay(folder, "2018_08_29", 2);

  std::string lines;
  const std::vector<CTirelInput> received = faulttest::replayFolder(folder.path(), lines);
  EXPECT_NE(std::string::npos, lines.find("stat failed: No such file or directory"));
  EXPECT_NE(std::string::npos, lines.find("qbx1_2018_08_27M.stress is directory"));
  EXPECT_NE(std::string::npos, lines.find("is anybody"));

  const std::vector<CTirelInput> expected = faulttest::expectedSamples(folder.path());
  ASSERT_EQ(expected.size(), received.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(0, std::memcmp(&expected[i], &received[i], sizeof expected[i])) << "sample " << i;
  }
  // Days 20, 23 and 29 arrive whole, at their recorded times. Day 23 follows
  // the binary file, whose M reader stopped on a header it had taken from
  // the file's next block; the readers keep that header across files, so
  // day 23's M reader first delivers that leftover block (no values, and here
  // second 0). It holds a second of another file: it is dropped and named,
  // and costs the day nothing. No sample carries another second's values.
  std::vector<time_t> goodTimes;
  for (const CTirelInput& sample : received) {
    if (sample.valuesM[0] >= 1.0 && sample.valuesM[0] < 4.0)
      goodTimes.push_back(sample.time.tv_sec);
  }
  const time_t day20 = 17763 * 86400, day23 = 17766 * 86400, day29 = 17772 * 86400;
  EXPECT_EQ((std::vector<time_t>{day20, day20 + 600, day20 + 1200, day23, day23 + 600, day29,
                                 day29 + 600}),
            goodTimes);
  const auto firstOfDay23 = std::find_if(received.begin(), received.end(), [&](const auto& s) {
    return s.time.tv_sec >= day23 && s.time.tv_sec < day23 + 86400;
  });
  ASSERT_NE(received.end(), firstOfDay23);
  EXPECT_EQ(1.0, firstOfDay23->valuesM[0]);
  EXPECT_EQ(2.0, firstOfDay23->valuesT[0]);  // the day's T block of 0
  EXPECT_NE(std::string::npos,
            lines.find("dropped block of second 0 carried over from the previous file into " +
                       folder / "qbx1_2018_08_23M.stress"))
      << lines;
}

// A device under a recording's name (a link to /dev/zero) would feed the
// readers without end: it is named and skipped like a missing file.
TEST(FaultRecordingFolder, DeviceInPlaceOfARecordingIsNamedAndSkipped) {
  testsupport::ScopedTimeZone zone("UTC");
  TempDir folder;
  writeFile(folder / "qbx1_2018_08_20M.stress", dayText(g_ValueDescM, kValuesMCount, 2, 1.0));
  const std::string device = folder / "qbx1_2018_08_20T.stress";
  ASSERT_EQ(0, symlink("/dev/zero", device.c_str()));
  writeGoodDay(folder, "2018_08_21", 2);
  std::string lines;
  const std::vector<CTirelInput> received = faulttest::replayFolder(folder.path(), lines);
  EXPECT_NE(std::string::npos, lines.find(device + " is not a regular file: skipped\n")) << lines;
  ASSERT_EQ(2u, received.size());  // the next day, whole
  EXPECT_EQ(17764 * 86400 + 600, received[1].time.tv_sec);
}

}  // namespace
