// The re-analysis's days against the calendar: a zone that skipped a date,
// and a zone the C library does not know.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "stress_reanalyze/reanalyze_options.h"
#include "stress_reanalyze/tests/reanalyze_test_support.h"

namespace {

using namespace reanalyzetest;
using testsupport::ChildProcess;
using testsupport::TempDir;

constexpr const char* kApia = "Pacific/Apia";  // no 2011-12-30 there

// Runs a program to its end within a minute (a hang is a failure, not a
// wait); its exit status, with everything it printed in *log.
int runProgram(std::vector<std::string> argv, const std::string& zone, std::string* log) {
  ChildProcess::Options options;
  options.environment = {"TZ=" + zone};
  ChildProcess run(argv, options);
  const bool ended = run.wait(std::chrono::seconds(60));
  EXPECT_TRUE(ended) << argv[0] << " did not end";
  *log = run.output() + run.errors();
  return ended ? run.exitCode() : -1;
}

// The day names (YYYY-MM-DD at a line's start after blanks) of a table.
std::set<std::string> tableDays(const std::string& log) {
  std::set<std::string> days;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || first == 0) continue;
    const std::string word = line.substr(first, 10);
    if (word.size() == 10 && word[4] == '-' && word[7] == '-') days.insert(word);
  }
  return days;
}

TEST(ReanalyzeCalendar, AZoneThatSkippedADateEndsWithTheDaysTheChartsShow) {
  TempDir recording;
  makeRecording(recording.path(), {"--days", "2", "--step", "600", "--start", "2011-12-29"});
  TempDir out;
  std::string log;
  ASSERT_EQ(0, runProgram({STRESS_REANALYZE_BIN, recording.path(), out.path(), "--tz", kApia},
                          kApia, &log))
      << log;
  const std::set<std::string> days = tableDays(log);
  EXPECT_EQ(days, (std::set<std::string>{"2011-12-28", "2011-12-29", "2011-12-31"})) << log;

  std::string table;
  ASSERT_EQ(
      0, runProgram({STRESS_CHARTS_BIN, "--table", out.path() + "/results.sqlite"}, kApia, &table))
      << table;
  EXPECT_EQ(tableDays(table), days) << table;

  // A range of the day before the skipped date ends too, with that day.
  TempDir one;
  ASSERT_EQ(0, runProgram({STRESS_REANALYZE_BIN, recording.path(), one.path(), "--tz", kApia,
                           "--days", "2011-12-29..2011-12-29"},
                          kApia, &log))
      << log;
  EXPECT_EQ(tableDays(log), (std::set<std::string>{"2011-12-29"})) << log;
}

TEST(ReanalyzeCalendar, AZoneTheCLibraryDoesNotKnowIsRefusedBeforeAnythingIsWritten) {
  TempDir recording;
  makeRecording(recording.path(), {"--days", "1", "--step", "600"});
  TempDir parent;
  for (const std::string zone : {"europe/berlin", "Europe/Berlin ", "Nowhere/Bogus"}) {
    SCOPED_TRACE("\"" + zone + "\"");
    const std::string out = parent.path() + "/out";
    std::string log;
    EXPECT_EQ(1,
              runProgram({STRESS_REANALYZE_BIN, recording.path(), out, "--tz", zone}, "UTC", &log));
    EXPECT_NE(log.find("--tz: unknown time zone \"" + zone + "\""), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  SReanalyzeOptions options;
  std::string error;
  EXPECT_TRUE(parseReanalyzeOptions({"rec", "out", "--tz", "<+03>-3"}, options, error)) << error;
}

}  // namespace
