/*
 * Runs the file handling of the module base class on real files in a temporary folder, with a
 * recording subclass that logs each hook and writes a marker block from it. A test sets the clock,
 * adds output streams by name suffix, moves the clock on and calls checkAndUpdateOutputPath(),
 * then compares the logged hooks and the files' contents. The module only learns the date from the
 * clock, so the clock has to be updated before each such call.
 */
#include "service/reports/tirel_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// The stamp is built in the process's zone, so this must be called after SetUp has set TZ.
timespec localStamp(int year, int month, int day, int hour = 12) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_isdst = -1;
  return timespec{mktime(&t), 0};
}

// Logs every hook and marks the files it is handed, so a test sees which
// file (old or new) each hook wrote into.
class RecordingModule : public CTirelModule {
 public:
  using CTirelModule::CTirelModule;
  using CTirelModule::textOpenMode;

  std::int32_t run(const CTirelInput&, CTirelOutput*) override { return 0; }
  void clearData4Day() override { events.push_back("clear"); }
  void beforeCloseFile(const std::string& name) override {
    events.push_back("before " + name);
    writeAll(name, "closing block\n");
  }
  void afterOpenFile(const std::string& name) override {
    events.push_back("after " + name);
    writeAll(name, "opening block\n");
  }
  // Streams that failed to open are skipped. The flush puts the text on disk at once, so it can be
  // read while the module still holds the file.
  void writeAll(const std::string& name, const std::string& text) {
    for (const auto& stream : getOutputStreams(name)) {
      if (stream->is_open()) *stream << text << std::flush;
    }
  }

  std::vector<std::string> events;
};

class ModuleBase : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Moscow", 1);
    tzset();
    // The clock was built before TZ was set, and after this one update its previous time is still
    // the wall clock. A test therefore updates it once more before it asks for a day switch.
    clock.updateCurrentTime(localStamp(2024, 3, 7));
  }
  void TearDown() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  TempDir temp;
  CReportManager clock;
};

TEST_F(ModuleBase, NamesCarryPrefixYearMonthAndDayZeroPadded) {
  RecordingModule module({temp.path()}, &clock);
  // Moving the clock after the module is built shows that the names follow the clock at the time
  // of the call, not the date of construction.
  clock.updateCurrentTime(localStamp(2025, 1, 5));
  EXPECT_EQ("qbx1", module.getPrefix());
  EXPECT_EQ("qbx1_2025_01", module.formOutputDirByMonth());
  EXPECT_EQ("qbx1_2025_01_05", module.formOutputFilePrefix());
}

TEST_F(ModuleBase, EachFolderGetsItsOwnMonthlyFolderAndFile) {
  const std::string first = temp / "first";
  const std::string second = temp / "deep/second";  // made with its parents
  {
    RecordingModule module({first, second}, &clock);
    // The true makes the opening hook run as soon as the files are open; with false no hook runs
    // here.
    module.addOutputStream("_TirelS.trl", true);
    ASSERT_EQ(2u, module.getOutputStreams("_TirelS.trl").size());
    module.writeAll("_TirelS.trl", "day data\n");
    // There is one event for two folders: the hook runs once for the whole set, and writeAll then
    // reaches the file in each folder.
    EXPECT_EQ(std::vector<std::string>{"after _TirelS.trl"}, module.events);
  }
  for (const std::string& folder : {first, second}) {
    EXPECT_EQ("opening block\nday data\n",
              readFile(folder + "/qbx1_2024_03/qbx1_2024_03_07_TirelS.trl"));
  }
}

TEST_F(ModuleBase, PlotFilesLiveInTheOutputFolderItself) {
  RecordingModule module({temp.path()}, &clock);
  module.addOutputStream("_stress.sgplot", false);
  EXPECT_TRUE(module.events.empty());
  EXPECT_TRUE(fileExists(temp / "qbx1_2024_03_07_stress.sgplot"));
  EXPECT_FALSE(fileExists(temp / "qbx1_2024_03"));

  // Even a new month only changes the file's name; no monthly folder appears for a plot file.
  clock.updateCurrentTime(localStamp(2024, 4, 1));
  module.checkAndUpdateOutputPath();
  EXPECT_TRUE(fileExists(temp / "qbx1_2024_04_01_stress.sgplot"));
  EXPECT_FALSE(fileExists(temp / "qbx1_2024_04"));
}

TEST_F(ModuleBase, TextFilesAppendAndDataFilesStartAfresh) {
  makePath(temp / "qbx1_2024_03");
  writeFile(temp / "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl", "earlier run\n");
  writeFile(temp / "qbx1_2024_03/qbx1_2024_03_07_points.dat", "stale");
  {
    RecordingModule module({temp.path()}, &clock);
    module.addOutputStream("_TirelS.trl", false);
    module.addOutputStream("_points.dat", false);
    module.writeAll("_TirelS.trl", "this run\n");
    module.writeAll("_points.dat", "new");
  }
  EXPECT_EQ("earlier run\nthis run\n", readFile(temp / "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl"));
  EXPECT_EQ("new", readFile(temp / "qbx1_2024_03/qbx1_2024_03_07_points.dat"));

  RecordingModule truncating({temp.path()}, &clock);
  // The mode has to be set before addOutputStream, which is the call that opens the file.
  truncating.textOpenMode = std::ios_base::out | std::ios_base::trunc;
  truncating.addOutputStream("_TirelS.trl", false);
  truncating.writeAll("_TirelS.trl", "afresh\n");
  truncating.closeOutputStreams();
  EXPECT_EQ("afresh\n", readFile(temp / "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl"));
}

TEST_F(ModuleBase, DaySwitchRunsHooksInOrderAndWritesClosingBlockIntoOldFilesOnly) {
  const std::string first = temp / "first";
  const std::string second = temp / "second";
  RecordingModule module({first, second}, &clock);
  module.addOutputStream("_c.sgplot", false);
  module.addOutputStream("_a.trl", false);
  module.addOutputStream("_b.dat", false);

  // This also replaces the wall clock as the previous time, so the check compares noon with 23:00
  // on 7 March and finds the same day.
  clock.updateCurrentTime(localStamp(2024, 3, 7, 23));
  module.checkAndUpdateOutputPath();  // same day: nothing happens
  EXPECT_TRUE(module.events.empty());

  clock.updateCurrentTime(localStamp(2024, 4, 1, 0));
  module.checkAndUpdateOutputPath();
  // The sets were added as _c, _a, _b but are switched in name order, each one finished before the
  // next begins. The .trl set gets no opening hook although all three were added alike, and the
  // day's data is cleared last.
  const std::vector<std::string> expected = {"before _a.trl",    "before _b.dat",   "after _b.dat",
                                             "before _c.sgplot", "after _c.sgplot", "clear"};
  EXPECT_EQ(expected, module.events);
  module.closeOutputStreams();

  // Each old file holds only the closing block, because the streams were added without the opening
  // hook. A block written at the wrong moment would turn up in the other day's file.
  for (const std::string& folder : {first, second}) {
    EXPECT_EQ("closing block\n", readFile(folder + "/qbx1_2024_03/qbx1_2024_03_07_a.trl"));
    EXPECT_TRUE(readFile(folder + "/qbx1_2024_04/qbx1_2024_04_01_a.trl").empty());
    EXPECT_EQ("opening block\n", readFile(folder + "/qbx1_2024_04/qbx1_2024_04_01_b.dat"));
    EXPECT_EQ("closing block\n", readFile(folder + "/qbx1_2024_03_07_c.sgplot"));
    EXPECT_EQ("opening block\n", readFile(folder + "/qbx1_2024_04_01_c.sgplot"));
  }
}

TEST_F(ModuleBase, MonthlyFolderNameTakenByAFileFallsBackToTheOutputFolder) {
  // A plain file under this name keeps the monthly folder from being made. The report then goes
  // into the output folder without any message, since nothing is lost.
  writeFile(temp / "qbx1_2024_03", "not a folder");
  RecordingModule module({temp.path()}, &clock);
  testing::internal::CaptureStdout();
  module.addOutputStream("_TirelS.trl", false);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  module.writeAll("_TirelS.trl", "kept\n");
  module.closeOutputStreams();
  EXPECT_EQ("kept\n", readFile(temp / "qbx1_2024_03_07_TirelS.trl"));
}

TEST_F(ModuleBase, UnopenableFileIsReportedKeptInItsSetAndRetriedAtTheNextDay) {
  // Here the output folder itself is a plain file, so the fallback fails too, and the message
  // names the fallback path.
  const std::string blocked = temp / "blocked";
  writeFile(blocked, "a plain file where the output folder should be");
  RecordingModule module({blocked}, &clock);

  testing::internal::CaptureStdout();
  module.addOutputStream("_TirelS.trl", false);
  EXPECT_EQ("cannot open report file " + blocked + "/qbx1_2024_03_07_TirelS.trl: Not a directory\n",
            testing::internal::GetCapturedStdout());
  // The closed stream keeps its place in the set, which is what lets the next day switch try it
  // again.
  ASSERT_EQ(1u, module.getOutputStreams("_TirelS.trl").size());
  EXPECT_FALSE(module.getOutputStreams("_TirelS.trl")[0]->is_open());

  // With the plain file gone, the switch can make the output folder and the monthly folder inside
  // it.
  std::remove(blocked.c_str());
  clock.updateCurrentTime(localStamp(2024, 3, 8));
  module.checkAndUpdateOutputPath();
  // No file was open, so there was nothing to close a day in.
  EXPECT_EQ(std::vector<std::string>{"clear"}, module.events);
  EXPECT_TRUE(module.getOutputStreams("_TirelS.trl")[0]->is_open());
  EXPECT_TRUE(fileExists(blocked + "/qbx1_2024_03/qbx1_2024_03_08_TirelS.trl"));
}

TEST_F(ModuleBase, NoOutputFoldersWritesNothingAndFailsNothing) {
  RecordingModule module({}, &clock);
  module.addOutputStream("_TirelS.trl", true);
  EXPECT_TRUE(module.getOutputStreams("_TirelS.trl").empty());
  clock.updateCurrentTime(localStamp(2024, 3, 9));
  module.checkAndUpdateOutputPath();
  // The first event comes from addOutputStream, which runs the hook even for a set without files.
  // The day switch adds only the clearing.
  const std::vector<std::string> expected = {"after _TirelS.trl", "clear"};
  EXPECT_EQ(expected, module.events);
}

TEST_F(ModuleBase, UnknownSetIsACallerError) {
  RecordingModule module({temp.path()}, &clock);
  EXPECT_FALSE(module.hasOutputStreams("_TirelS.trl"));
  // A name that was never added throws, whereas a set added without output folders gives an empty
  // list.
  EXPECT_THROW(module.getOutputStreams("_TirelS.trl"), std::out_of_range);
  module.addOutputStream("_TirelS.trl", false);
  EXPECT_TRUE(module.hasOutputStreams("_TirelS.trl"));
}

}  // namespace
