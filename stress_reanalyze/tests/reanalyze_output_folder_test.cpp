// The output folder as another local user could prepare it: a folder of
// theirs or one everybody may write is refused before anything is written,
// and a month folder planted as a link is never written through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "stress_reanalyze/tests/reanalyze_test_support.h"

namespace {

using namespace reanalyzetest;
using testsupport::TempDir;

bool isEmptyFolder(const std::string& path) {
  return std::filesystem::is_empty(std::filesystem::path(path));
}

TEST(ReanalyzeOutputFolder, RefusesAFolderOthersControlAndNeverFollowsAPlantedMonthLink) {
  TempDir recording;
  makeRecording(recording.path(), {"--days", "1", "--step", "600", "--start", "2024-03-07"});
  struct SCase {
    const char* what;
    mode_t mode;
    uid_t owner;  // -1: this user
    const char* refusal;
  };
  const std::string self = std::to_string(::geteuid());
  const std::string writable = "refused: owner uid " + self + ", mode 0777";
  const std::vector<SCase> cases = {
      {"writable by others", 0777, static_cast<uid_t>(-1), writable.c_str()},
      {"sticky and writable by others", 01777, static_cast<uid_t>(-1), "mode 1777"},
      {"another user's", 0755, 65534, "refused: owner uid 65534, mode 0755"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir parent;
    const std::string out = parent / "out";
    ASSERT_EQ(0, ::mkdir(out.c_str(), 0700));
    ASSERT_EQ(0, ::chmod(out.c_str(), c.mode));
    if (c.owner != static_cast<uid_t>(-1)) {
      ASSERT_EQ(0, ::chown(out.c_str(), c.owner, static_cast<gid_t>(-1)))
          << "the test needs to give the folder away";
    }
    std::string log;
    EXPECT_EQ(1, reanalyze({recording.path(), out}, "UTC", &log));
    EXPECT_NE(std::string::npos, log.find("stress_reanalyze: " + out + ": refused: owner uid "))
        << log;
    EXPECT_NE(std::string::npos, log.find(c.refusal)) << log;
    EXPECT_NE(std::string::npos,
              log.find("(it must belong to this user or root and not be writable by others)"))
        << log;
    EXPECT_TRUE(isEmptyFolder(out));
  }

  // A link named like a month folder, to a folder the protocols must not reach.
  TempDir out;
  TempDir elsewhere;
  std::filesystem::create_directory_symlink(elsewhere.path(), out / "qbx1_2024_03");
  std::string log;
  EXPECT_EQ(1, reanalyze({recording.path(), out.path()}, "UTC", &log));
  EXPECT_NE(std::string::npos, log.find("NOT WRITTEN: its protocol could not be put in place"))
      << log;
  EXPECT_TRUE(isEmptyFolder(elsewhere.path()));
  EXPECT_TRUE(std::filesystem::is_symlink(out / "qbx1_2024_03"));
}

}  // namespace
