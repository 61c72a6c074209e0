// The query commands of result_recorder as a user or a script runs them:
// their exact lines, in a zone with a nonzero offset, and their refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/tests/result_records.h"

namespace {

using namespace resultstest;
using testsupport::ChildProcess;
using testsupport::TempDir;

const std::string kRecorder = RESULT_RECORDER_BIN;
// Local time is UTC + 5:30 (POSIX TZ signs are inverted).
const char* const kZone = "UTC-05:30";
// 2026-03-01 00:00:00 local.
constexpr std::int64_t kMidnight = 1772303400;

struct SRun {
  int status;
  std::string output;
  std::string errors;
};

SRun run(const std::vector<std::string>& args) {
  std::vector<std::string> argv{kRecorder};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess::Options options;
  options.environment = {std::string("TZ=") + kZone};
  ChildProcess child(argv, options);
  EXPECT_TRUE(child.wait());
  return {child.exitCode(), child.output(), child.errors()};
}

class QueryCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CTirelOutputS late = makeRecord(kMidnight - 1, 0);
    late.sigmaB1[1] = 0.1;  // 10JEC11SB902
    late.sigmaR1[1] = kNaN;
    late.exceeded1[1] = 1;
    CTirelOutputS first = makeRecord(kMidnight, 250'000'000);
    first.sigmaB1[1] = -1e-300;
    first.sigmaR1[1] = 558.0000000000001;
    first.exceeded1[1] = 0;
    store(path, {late, first, makeRecord(kMidnight + 3661, 0), makeRecord(kMidnight + 86400, 0)});
  }

  TempDir dir;
  const std::string path = dir / "results.sqlite";
};

TEST_F(QueryCommandTest, ListsTheStoredDaysInLocalTime) {
  const SRun list = run({"--list", path});
  EXPECT_EQ(0, list.status) << list.errors;
  EXPECT_EQ(
      "2026-02-28 1 23:59:59 23:59:59\n"
      "2026-03-01 2 00:00:00 01:01:01\n"
      "2026-03-02 1 00:00:00 00:00:00\n",
      list.output);
}

TEST_F(QueryCommandTest, ExportsOneNodeAsCsvThatReadsBackExactly) {
  const std::string header =
      "time_s,time_ns,local_time,10JEC11SB902,10JEC11SR902,10JEC11SR902_exceeded\n";
  const SRun all = run({"--export", path, "10JEC11SR902"});  // by its SigmaR name
  EXPECT_EQ(0, all.status) << all.errors;
  const std::vector<std::string> lines = testsupport::lines(all.output);
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ(header, lines[0] + "\n");
  EXPECT_EQ("1772303399,0,2026-02-28 23:59:59,0.10000000000000001,,1", lines[1]);
  EXPECT_EQ("1772303400,250000000,2026-03-01 00:00:00,-1e-300,558.00000000000011,0", lines[2]);

  const SRun day = run({"--export", path, "10JEC11SB902", "--day", "2026-03-01"});
  EXPECT_EQ(0, day.status) << day.errors;
  EXPECT_EQ(header + lines[2] + "\n" + lines[3] + "\n", day.output);
  const SRun empty = run({"--export", path, "10JEF10SB901", "--day", "2030-01-01"});
  EXPECT_EQ(0, empty.status) << empty.errors;
  EXPECT_EQ(1u, testsupport::lines(empty.output).size());
}

TEST_F(QueryCommandTest, RefusesWhatItCannotAnswer) {
  testsupport::writeFile(dir / "notes.txt", std::string(3000, 'n'));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--export", path, "10JEC99SB901"}, "unknown node 10JEC99SB901"},
      {{"--export", path, "10JEC11SB901", "--day", "2026-02-30"}, "invalid day 2026-02-30"},
      {{"--export", path, "10JEC11SB901", "--day", "2026-3-1"}, "invalid day 2026-3-1"},
      {{"--list", dir / "missing.sqlite"}, dir / "missing.sqlite: cannot open"},
      {{"--list", dir / "notes.txt"}, dir / "notes.txt: cannot read the database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const SRun refused = run(c.args);
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.errors.find("Result recorder: " + c.message))
        << refused.errors;
  }
  EXPECT_FALSE(testsupport::fileExists(dir / "missing.sqlite"));

  const std::vector<std::vector<std::string>> misuses = {
      {},
      {"--list"},
      {"--export", path},
      {"--export", path, "10JEC11SB901", "--day"},
      {"--list", path, "extra"},
      {"--dump", path},
      {path, path}};
  for (const auto& args : misuses) {
    const SRun misuse = run(args);
    EXPECT_EQ(1, misuse.status);
    EXPECT_EQ(0u, misuse.output.find("incorrect input parameters\nusage:\n")) << misuse.output;
  }
}

}  // namespace
