// Report files that cannot be written in full: an output folder on a full
// disk, and a monthly folder removed while the day's report is open. The
// service names each file it could not write, once per file and day, and
// goes on computing and sending.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"

namespace {

using testsupport::TempDir;

// Runs the service in a mount namespace of its own, with a 64 KiB tmpfs
// already filled to the last byte mounted on `folder`.
const char* const kFullDiskScript =
    "mount -t tmpfs -o size=64k tmpfs \"$1\" && mkdir \"$1/qbx1_2024_03\" && "
    "{ cat /dev/zero > \"$1/filler\" 2>/dev/null; true; } && exec \"$0\" \"$1\"";

bool canMountTmpfs() {
  TempDir probe;
  const std::string command = "unshare --mount sh -c 'mount -t tmpfs -o size=64k tmpfs \"$0\"' " +
                              probe.path() + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(FaultFullDisk, EachReportThatDoesNotFitIsNamedOncePerDay) {
  if (!canMountTmpfs()) GTEST_SKIP() << "no private mount of a tmpfs here (needs root)";
  testsupport::ScopedTimeZone zone("Europe/Moscow");
  TempDir output;
  // Across midnight: a report for each of two days.
  const std::vector<CTirelInput> run =
      faulttest::plantRun(faulttest::localTime(2024, 3, 7, 23, 50, 0), 20);
  const std::string lines = faulttest::runServiceOver(
      {output.path()}, run, {"/usr/bin/unshare", "--mount", "/bin/sh", "-c", kFullDiskScript});
  for (const char* day : {"07", "08"}) {
    const std::string line = "cannot write report file " + output.path() +
                             "/qbx1_2024_03/qbx1_2024_03_" + day +
                             "_TirelS.trl: No space left on device\n";
    const std::size_t first = lines.find(line);
    EXPECT_NE(std::string::npos, first) << lines;
    EXPECT_EQ(std::string::npos, lines.find(line, first + 1)) << lines;
  }
}

TEST(FaultFullDisk, MonthlyFolderRemovedMidDayIsNamed) {
  testsupport::ScopedTimeZone zone("UTC");
  TempDir output;
  const std::vector<CTirelInput> run =
      faulttest::plantRun(faulttest::localTime(2024, 3, 7, 10, 0, 0), 10);
  const std::string lines = faulttest::runServiceOver({output.path()}, run, {}, [&](std::size_t k) {
    if (k != 4) return;
    ASSERT_TRUE(faulttest::inputQueueDrained());
    std::filesystem::remove_all(output / "qbx1_2024_03");
  });
  EXPECT_NE(std::string::npos,
            lines.find("cannot write report file " + output.path() +
                       "/qbx1_2024_03/qbx1_2024_03_07_TirelS.trl: No such file or directory"))
      << lines;
}

}  // namespace
