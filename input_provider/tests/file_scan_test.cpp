/*
 * Checks the two file name filters on hand-made directory entries, then runs the folder scan on
 * real temporary folders. The scan tests compare both results of a run: the lines it prints and
 * the paths it leaves in the list. An entry can be printed without being listed, so the two are
 * checked separately.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "input_provider/file_list.h"

namespace {

using testsupport::TempDir;
using testsupport::writeFile;

struct NameCase {
  const char* name;
  bool acceptedAsM;
  bool acceptedAsT;
};

TEST(FileMasks, AcceptNamesByPrefixAndEndingCaseSensitively) {
  const NameCase cases[] = {
      {"qbx1_2018_08_20M.stress", true, false},
      {"qbx1_2018_08_20T.stress", false, true},
      {"qbx1M.stress", true, false},  // exactly prefix + ending
      {"qbxM.stress", false, false},  // shorter than both together
      {"QBX1_2018_08_20M.stress", false, false},
      {"qbx1_2018_08_20m.stress", false, false},
      {"qbx1_2018_08_20M.STRESS", false, false},
      {"qbx1_2018_08_20M.stress.bak", false, false},
      {"xqbx1_2018_08_20M.stress", false, false},
      {"", false, false},
  };
  for (const NameCase& c : cases) {
    dirent entry{};
    // The entry is zeroed first and the copy stops one byte short of the array, so d_name ends in
    // a null byte for a name of any length.
    std::strncpy(entry.d_name, c.name, sizeof entry.d_name - 1);
    EXPECT_EQ(c.acceptedAsM, needFileM(&entry) != 0) << c.name;
    EXPECT_EQ(c.acceptedAsT, needFileT(&entry) != 0) << c.name;
  }
  EXPECT_EQ(0, needFileM(nullptr));
  EXPECT_EQ(0, needFileT(nullptr));
}

class FolderScan : public ::testing::Test {
 protected:
  // Runs the scan, returning what it printed.
  std::string scan(bool mFiles, int expectedResult = 0) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(expectedResult, GetFileList(folder.path().c_str(), list, mFiles));
    return testing::internal::GetCapturedStdout();
  }
  TempDir folder;
  // Starts with a stale entry so that each comparison also shows that the scan replaces the list
  // instead of adding to it.
  std::vector<std::string> list{"left over from an earlier scan"};
};

TEST_F(FolderScan, ListsMatchingRegularFilesInByteOrderWithTheirLines) {
  writeFile(folder / "qbx1_2018_08_20M.stress", "");
  writeFile(folder / "qbx1_2018_08_19M.stress", "");
  writeFile(folder / "qbx1_2018_08_19T.stress", "");
  writeFile(folder / "qbx1_Z_2018M.stress", "");  // 'Z' sorts before '_' by byte value
  writeFile(folder / "other.txt", "");
  // This name passes the M filter, so it is the entry's type that must keep it out of the list;
  // its line is still printed.
  ASSERT_EQ(0, mkdir((folder / "qbx1_xM.stress").c_str(), 0755));

  EXPECT_EQ(
      "qbx1_2018_08_19M.stress is file\n"
      "qbx1_2018_08_20M.stress is file\n"
      "qbx1_Z_2018M.stress is file\n"
      "qbx1_xM.stress is directory\n",
      scan(true));
  EXPECT_EQ((std::vector<std::string>{folder / "qbx1_2018_08_19M.stress",
                                      folder / "qbx1_2018_08_20M.stress",
                                      folder / "qbx1_Z_2018M.stress"}),
            list);

  // The same list is used again, so the three M paths of the first scan must be gone.
  EXPECT_EQ("qbx1_2018_08_19T.stress is file\n", scan(false));
  EXPECT_EQ(std::vector<std::string>{folder / "qbx1_2018_08_19T.stress"}, list);
}

TEST_F(FolderScan, OtherEntriesAndUnreadableOnesAreReportedAndSkipped) {
  ASSERT_EQ(0, mkfifo((folder / "qbx1_fifoM.stress").c_str(), 0600));
  // The link's target does not exist, so looking up its status fails. That must cost only this
  // entry: the scan still returns 0 and goes on to the regular file.
  ASSERT_EQ(0, symlink("nowhere", (folder / "qbx1_danglingM.stress").c_str()));
  writeFile(folder / "qbx1_realM.stress", "");

  EXPECT_EQ(
      "stat failed: No such file or directory\n"
      "is anybody\n"
      "qbx1_realM.stress is file\n",
      scan(true));
  EXPECT_EQ(std::vector<std::string>{folder / "qbx1_realM.stress"}, list);
}

TEST_F(FolderScan, EmptyFolderGivesEmptyList) {
  EXPECT_EQ("", scan(true));
  EXPECT_TRUE(list.empty());
}

TEST(FolderScanFailure, MissingFolderReportsAndGivesEmptyList) {
  TempDir parent;
  std::vector<std::string> list{"stale"};
  testing::internal::CaptureStdout();
  // A failed scan returns 1 and must still clear the list, or a caller could go on with paths from
  // an earlier folder.
  EXPECT_EQ(1, GetFileList((parent / "missing").c_str(), list, true));
  EXPECT_EQ("scandir failed: No such file or directory\n", testing::internal::GetCapturedStdout());
  EXPECT_TRUE(list.empty());
}

}  // namespace
