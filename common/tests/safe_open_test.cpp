#include "common/safe_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "common/testing/process_runner.h"

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Something another user could have put under the name a program writes:
// the target (a file outside the folder) must keep its content.
struct PlantedName {
  const char* what;
  std::function<void(const std::string& name, const std::string& target)> plant;
  int expectedError;
};

TEST(OpenFileForWritingAt, RefusesEveryPlantedNameWithoutTouchingItsTarget) {
  const PlantedName cases[] = {
      {"symbolic link",
       [](const auto& name, const auto& target) { symlink(target.c_str(), name.c_str()); }, ELOOP},
      {"hard link",
       [](const auto& name, const auto& target) { link(target.c_str(), name.c_str()); }, EMLINK},
      {"fifo", [](const auto& name, const auto&) { mkfifo(name.c_str(), 0666); }, ENXIO},
      {"folder", [](const auto& name, const auto&) { mkdir(name.c_str(), 0755); }, EISDIR},
  };
  for (const PlantedName& planted : cases) {
    SCOPED_TRACE(planted.what);
    TempDir folder;
    TempDir elsewhere;
    const std::string target = elsewhere / "secret";
    writeFile(target, "root only");
    chmod(target.c_str(), 0600);
    planted.plant(folder / "report.trl", target);
    const CFileDescriptor parent = openFolder(folder.path());
    ASSERT_TRUE(parent.valid());
    for (const bool truncate : {true, false}) {
      errno = 0;
      EXPECT_FALSE(openFileForWritingAt(parent, "report.trl", truncate).valid());
      EXPECT_EQ(planted.expectedError, errno) << std::strerror(errno);
    }
    EXPECT_EQ("root only", readFile(target));
  }
}

TEST(OpenFileForWritingAt, TruncatesOrAppendsARegularFileAndCreatesAMissingOne) {
  TempDir folder;
  const CFileDescriptor parent = openFolder(folder.path());
  writeFile(folder / "kept", "earlier\n");
  writeFile(folder / "emptied", "earlier\n");
  for (const auto& [name, truncate] :
       {std::pair{"kept", false}, std::pair{"emptied", true}, std::pair{"new", true}}) {
    const CFileDescriptor file = openFileForWritingAt(parent, name, truncate);
    ASSERT_TRUE(file.valid()) << name;
    std::ofstream stream;
    ASSERT_TRUE(openStreamOn(stream, file));
    stream << "this run\n";
  }
  EXPECT_EQ("earlier\nthis run\n", readFile(folder / "kept"));
  EXPECT_EQ("this run\n", readFile(folder / "emptied"));
  EXPECT_EQ("this run\n", readFile(folder / "new"));
}

TEST(MakeFolderAt, MakesOrOpensAFolderButNeverFollowsALink) {
  TempDir folder;
  TempDir elsewhere;
  const CFileDescriptor parent = openFolder(folder.path());
  EXPECT_TRUE(makeFolderAt(parent, "made").valid());
  EXPECT_TRUE(makeFolderAt(parent, "made").valid());  // already there
  symlink(elsewhere.path().c_str(), (folder / "linked").c_str());
  writeFile(folder / "plain", "");
  errno = 0;
  EXPECT_FALSE(makeFolderAt(parent, "linked").valid());
  EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << std::strerror(errno);
  EXPECT_FALSE(makeFolderAt(parent, "plain").valid());
  EXPECT_EQ(ENOTDIR, errno);
}

TEST(StillNamed, TellsAFileRemovedWhileOpen) {
  TempDir folder;
  const CFileDescriptor parent = openFolder(folder.path());
  const CFileDescriptor file = openFileForWritingAt(parent, "day", true);
  ASSERT_TRUE(file.valid());
  EXPECT_TRUE(stillNamed(file));
  unlink((folder / "day").c_str());
  EXPECT_FALSE(stillNamed(file));
}

TEST(MakePath, CreatesMissingParentsAndRefusesPlainFiles) {
  TempDir temp;
  EXPECT_TRUE(makePath(temp / "a/b/c"));
  EXPECT_TRUE(isDirExist(temp / "a/b/c"));

  EXPECT_TRUE(makePath(temp / "a/b"));  // already there
  writeFile(temp / "file", "x");
  EXPECT_FALSE(makePath(temp / "file"));
  EXPECT_FALSE(isDirExist(temp / "file"));
  EXPECT_FALSE(makePath(temp / "file/below"));
  EXPECT_FALSE(isDirExist(temp / "missing"));
}

}  // namespace
