// Another local user plants a symbolic link where the service (running as
// root) will write the day's report: as the report file itself, or as the
// monthly folder. Following it would truncate and overwrite a root-only
// file. The target must stay untouched; a linked report file is named as
// one that cannot be opened, a linked monthly folder counts as one that
// cannot be made (the report goes beside it).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

class FaultPlantedLink : public ::testing::Test {
 protected:
  void SetUp() override {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody here";
    if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to plant";
    nobodyUid = nobody->pw_uid;
    writeFile(secret, "root only\n");
    ASSERT_EQ(0, chmod(secret.c_str(), 0600));
  }

  // The link `at` -> `target`, owned by nobody, as that user would make it.
  void plantLink(const std::string& target, const std::string& at) {
    ASSERT_EQ(0, symlink(target.c_str(), at.c_str()));
    ASSERT_EQ(0, lchown(at.c_str(), nobodyUid, nobodyUid));
  }

  testsupport::ScopedTimeZone zone{"Europe/Moscow"};
  TempDir output;
  TempDir rootOnly;
  const std::string secret = rootOnly / "qbx1_2024_03_07_TirelS.trl";
  uid_t nobodyUid = 0;
  const std::vector<CTirelInput> run =
      faulttest::plantRun(faulttest::localTime(2024, 3, 7, 10, 0, 0), 12);
};

TEST_F(FaultPlantedLink, LinkAsTheReportFileIsRefusedAndNamed) {
  ASSERT_EQ(0, mkdir((output / "qbx1_2024_03").c_str(), 0777));
  const std::string report = output / "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl";
  plantLink(secret, report);
  const std::string lines = faulttest::runServiceOver({output.path()}, run);
  EXPECT_NE(std::string::npos,
            lines.find("cannot open report file " + report + ": Too many levels of symbolic links"))
      << lines;
  EXPECT_EQ("root only\n", readFile(secret));
}

TEST_F(FaultPlantedLink, LinkAsTheMonthlyFolderSendsTheReportBesideIt) {
  plantLink(rootOnly.path(), output / "qbx1_2024_03");
  const std::string lines = faulttest::runServiceOver({output.path()}, run);
  EXPECT_EQ(std::string::npos, lines.find("cannot")) << lines;
  EXPECT_EQ("root only\n", readFile(secret));
  const faulttest::FileTree expected = faulttest::expectedReports(run);
  ASSERT_EQ(1u, expected.size());
  EXPECT_EQ(expected.begin()->second, readFile(output / "qbx1_2024_03_07_TirelS.trl"));
}

}  // namespace
