// The coverage file the recorder (--stored, --replace) and the end table
// (--expect) read: only a whole output of input_provider --check in a
// regular file is taken.
#include "common/recording_coverage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/testing/process_runner.h"

namespace {

using testsupport::TempDir;
using testsupport::writeFile;

const std::string kDayLine =
    "2024-03-07 m_blocks=17280 t_blocks=17280 samples=17280 step_s=5 first=00:00:00 "
    "last=23:59:55 grid=17280 whole=yes\n";
const std::string kClosing = "recording /data/rec: 1 day(s), 17280 samples\n";

TEST(CoverageFile, TakesAWholeCheckOutput) {
  TempDir dir;
  writeFile(dir / "coverage", "warning: something\n" + kDayLine + "  pairing line\n" + kClosing);
  std::vector<SRecordedDay> days;
  std::string error;
  ASSERT_TRUE(readCoverageFile(dir / "coverage", days, error)) << error;
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].start, 1709769600);
  EXPECT_EQ(days[0].samples, 17280);
}

TEST(CoverageFile, RefusesAnythingButACheckOutputInARegularFile) {
  TempDir dir;
  ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0600));  // nobody writes: must not block
  ::mkdir((dir / "folder").c_str(), 0700);
  writeFile(dir / "empty", "");
  writeFile(dir / "cut", kDayLine);  // the check's closing line missing
  writeFile(dir / "miscounted", kDayLine + "recording /data/rec: 2 day(s), 17280 samples\n");
  writeFile(dir / "noise", "hello\n");
  struct SCase {
    const char* name;
    const char* says;
  };
  for (const SCase& c : std::vector<SCase>{
           {"fifo", "is not a regular file"},
           {"folder", "is not a regular file"},
           {"empty", "no complete output of input_provider --check"},
           {"cut", "no complete output of input_provider --check"},
           {"miscounted", "no complete output of input_provider --check"},
           {"noise", "no complete output of input_provider --check"},
           {"missing", "cannot read"},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<SRecordedDay> days;
    std::string error;
    EXPECT_FALSE(readCoverageFile(dir / c.name, days, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(dir / c.name), std::string::npos) << error;
  }
}

}  // namespace
