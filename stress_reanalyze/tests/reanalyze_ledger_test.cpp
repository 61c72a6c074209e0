// The ledger of a finished run against what the output folder and the
// recording hold now: the same command computes anew what is gone or has
// changed, and --overwrite always computes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "stress_reanalyze/tests/reanalyze_test_support.h"

namespace {

using namespace reanalyzetest;
using testsupport::TempDir;

// One reference run is made, then each case copies its output folder, ledger included, changes one
// thing and repeats the command. The copy still counts as the same run because the identity does
// not include the output folder.
TEST(ReanalyzeLedger, AFinishedRunIsDoneOnlyWhileItsOutputsAndRecordingAreAsItLeftThem) {
  TempDir recording;
  TempDir reference;
  makeRecording(recording.path(), {"--days", "2", "--step", "60", "--start", "2024-03-07"});
  std::string log;
  ASSERT_EQ(0, reanalyze({recording.path(), reference.path()}, "UTC", &log)) << log;

  struct SCase {
    const char* what;
    std::function<void(const std::string& out)> change;
    bool overwrite;
    // Null marks a run that must be refused.
    const char* toCompute;  // the run's first line
  };
  const std::string dayFile = recording / "qbx1_2024_03_08M.stress";
  // Two recorded days give three report days here, the third without samples. The last case alters
  // the shared recording itself, so it must stay last: a case after it would no longer match the
  // copied ledger.
  const std::vector<SCase> cases = {
      {"nothing changed", [](const std::string&) {}, false, ": 0 of 3 report days"},
      {"database and protocols deleted",
       [](const std::string& out) {
         std::filesystem::remove(out + "/results.sqlite");
         std::filesystem::remove_all(out + "/qbx1_2024_03");
       },
       false, ": 2 of 3 report days"},  // the third, without samples, had neither
      {"one protocol deleted",
       [](const std::string& out) {
         // The day's database rows remain, yet the missing protocol alone makes the day be
         // computed again.
         std::filesystem::remove(out + "/qbx1_2024_03/qbx1_2024_03_08_TirelS.trl");
       },
       false, ": 1 of 3 report days"},
      {"--overwrite", [](const std::string&) {}, true, ": 3 of 3 report days"},
      {"a recorded file changed",
       [&](const std::string&) {
         struct stat status {};
         ASSERT_EQ(0, ::stat(dayFile.c_str(), &status));
         // The access time is kept and the modification time moves back 60 seconds, with size and
         // contents untouched, so the time alone has to change the identity.
         const timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec - 60, 0}};
         ASSERT_EQ(0, ::utimensat(AT_FDCWD, dayFile.c_str(), times, 0));
       },
       false, nullptr},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir out;
    std::filesystem::copy(reference.path(), out.path(), std::filesystem::copy_options::recursive);
    c.change(out.path());
    std::vector<std::string> args = {recording.path(), out.path()};
    if (c.overwrite) args.push_back("--overwrite");
    const int status = reanalyze(args, "UTC", &log);
    if (c.toCompute == nullptr) {
      // A new identity: the stored days are another run's, refused as such.
      EXPECT_EQ(1, status) << log;
      EXPECT_NE(std::string::npos, log.find("already holds results of 2 of these days")) << log;
      continue;
    }
    ASSERT_EQ(0, status) << log;
    EXPECT_NE(std::string::npos, log.find(c.toCompute)) << log;
    // Whether days were skipped or computed again, rows, events and protocols must equal the
    // reference run's.
    expectSameRows(storedRows(reference / "results.sqlite"), storedRows(out / "results.sqlite"));
    EXPECT_EQ(storedEvents(reference / "results.sqlite"), storedEvents(out / "results.sqlite"));
    EXPECT_EQ(protocols(reference.path()), protocols(out.path()));
  }
}

}  // namespace
