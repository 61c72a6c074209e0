/*
 * Tests the folder writer against a real file system: open must come first and makes or accepts
 * the charts folder, then write puts whole pages into it. Failures are checked twice, by the error
 * text, which must name the cause or the path, and by what is left on disk.
 */
#include "stress_charts/chart_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/testing/process_runner.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;

// Directory order is unspecified, so the names are sorted before they are compared with a list.
std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    found.push_back(entry.path().filename());
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(ChartFolder, MakesTheFolderAndReplacesPagesWhole) {
  TempDir out;
  CChartFolder folder;
  std::string error;
  ASSERT_TRUE(folder.open(out.path(), error)) << error;
  EXPECT_EQ(folder.path(), out / "charts");
  ASSERT_TRUE(folder.write("index.html", "first", error)) << error;
  ASSERT_TRUE(folder.write("index.html", "second", error)) << error;
  EXPECT_EQ(readFile(out / "charts/index.html"), "second");
  EXPECT_EQ(names(out / "charts"), std::vector<std::string>{"index.html"}) << "no temp file left";
  struct stat page {};
  ASSERT_EQ(::stat((out / "charts/index.html").c_str(), &page), 0);
  // Compared exactly: a page that only its owner could read fails here.
  EXPECT_EQ(page.st_mode & 0777, 0644u);

  CChartFolder again;  // an existing folder is fine
  EXPECT_TRUE(again.open(out.path(), error)) << error;
}

// Links are planted at both levels, page and folder; each target lies in a second temporary
// folder, so a write that followed a link would show up there.
TEST(ChartFolder, RefusesPlantedLinks) {
  TempDir out, elsewhere;
  testsupport::writeFile(elsewhere / "victim", "keep me");
  std::string error;

  // A link where a page belongs: refused, its target untouched.
  CChartFolder folder;
  // The folder has to exist before a link can be planted inside it.
  ASSERT_TRUE(folder.open(out.path(), error)) << error;
  ASSERT_EQ(
      ::symlink((elsewhere / "victim").c_str(), (out / "charts/qbx1_2026_03_01.html").c_str()), 0);
  EXPECT_FALSE(folder.write("qbx1_2026_03_01.html", "page", error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_NE(error.find(out / "charts/qbx1_2026_03_01.html"), std::string::npos) << error;
  EXPECT_EQ(readFile(elsewhere / "victim"), "keep me");

  // A link where the charts folder belongs: refused, nothing written there.
  TempDir other;
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (other / "charts").c_str()), 0);
  CChartFolder linked;
  EXPECT_FALSE(linked.open(other.path(), error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  // A write after a failed open must fail too, not fall back to some other place.
  EXPECT_FALSE(linked.write("index.html", "page", error));
  EXPECT_EQ(names(elsewhere.path()), std::vector<std::string>{"victim"});
}

TEST(ChartFolder, NamesTheFolderItCannotUse) {
  TempDir out;
  std::string error;
  CChartFolder missing;
  EXPECT_FALSE(missing.open(out / "nowhere/out", error));
  EXPECT_NE(error.find(out / "nowhere/out"), std::string::npos) << error;
  // open makes only the last level, charts; a missing output folder is not created on the way.
  EXPECT_FALSE(fileExists(out / "nowhere"));

  // An unwritable folder (root writes anywhere, so a file stands in the way).
  testsupport::writeFile(out / "charts", "a file, not a folder");
  CChartFolder blocked;
  EXPECT_FALSE(blocked.open(out.path(), error));
  EXPECT_NE(error.find(out / "charts"), std::string::npos) << error;
}

}  // namespace
