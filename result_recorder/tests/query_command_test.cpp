// The query commands of result_recorder as a user or a script runs them:
// their exact lines, in a zone with a nonzero offset, and their refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/tests/recorder_command.h"
#include "result_recorder/tests/result_records.h"

namespace {

using namespace resultstest;
using testsupport::ChildProcess;
using testsupport::TempDir;

using namespace recordercommand;

// Runs the query commands as child processes on small databases and compares their output, exit
// status and refusal texts. The fixture stores four records on three local days around midnight,
// and the list, export and refusal tests all query that set. The events test builds its own
// database, because it needs a controlled stretch over the limit. Expected times hold on any
// machine, since run sets the child's zone to UTC+5:30.
class QueryCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CTirelOutputS late = makeRecord(kMidnight - 1, 0);
    // Needs 17 significant digits to read back exactly, hence 0.10000000000000001 in the export.
    late.sigmaB1[1] = 0.1;  // 10JEC11SB902
    // NaN is exported as an empty field, while the flag beside it still prints 1.
    late.sigmaR1[1] = kNaN;
    late.exceeded1[1] = 1;
    CTirelOutputS first = makeRecord(kMidnight, 250'000'000);
    first.sigmaB1[1] = -1e-300;
    first.sigmaR1[1] = 558.0000000000001;
    first.exceeded1[1] = 0;
    store(path, {late, first, makeRecord(kMidnight + 3661, 0), makeRecord(kMidnight + 86400, 0)});
  }

  // Must stay declared before path, whose initializer uses it.
  TempDir dir;
  const std::string path = dir / "results.sqlite";
};

TEST_F(QueryCommandTest, ListsTheStoredDaysInLocalTime) {
  const SRun list = run({"--list", path});
  EXPECT_EQ(0, list.status) << list.errors;
  // Day, record count, first and last local time: 3661 s after midnight gives 01:01:01.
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
  // The record at kMidnight + 86400 is left out: the next midnight belongs to the next day.
  EXPECT_EQ(header + lines[2] + "\n" + lines[3] + "\n", day.output);
  // A valid day without records is no error: status 0 and the header alone.
  const SRun empty = run({"--export", path, "10JEF10SB901", "--day", "2030-01-01"});
  EXPECT_EQ(0, empty.status) << empty.errors;
  EXPECT_EQ(1u, testsupport::lines(empty.output).size());
}

TEST_F(QueryCommandTest, RefusesWhatItCannotAnswer) {
  // Exists and can be opened but is no database, so it reaches the read error, not the open error.
  testsupport::writeFile(dir / "notes.txt", std::string(3000, 'n'));
  // The two bad days differ: 2026-02-30 is well formed but not in the calendar, 2026-3-1 lacks the
  // zero padding.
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
  // SQLite can create a file on opening it; a query must not leave one behind.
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
    // Misuse prints the usage at the very start of standard output, whereas the refusals above go
    // to the error output.
    EXPECT_EQ(0u, misuse.output.find("incorrect input parameters\nusage:\n")) << misuse.output;
  }
}

// A stretch over local midnight: listed for both days, with its own times.
TEST(EventsCommand, PrintsTheEventLogAsLinesAndCsv) {
  TempDir dir;
  const std::string path = dir / "events.sqlite";
  std::vector<CTirelOutputS> records;
  for (std::int64_t t = -30; t <= 20; t += 10) {
    CTirelOutputS record = makeRecord(kMidnight + t, 0);
    // Cleared for all nodes, so the one flag set below makes the only event.
    for (auto& flag : record.exceeded1) flag = 0;
    for (auto& flag : record.exceeded2) flag = 0;
    for (auto& flag : record.exceededPipe) flag = 0;
    // Over the limit at t = -10 (560.5) and t = 0 (570.5), so the peak falls on midnight.
    record.sigmaR1[1] = t >= -10 && t <= 0 ? 570.5 + static_cast<double>(t) : 500.0;
    record.exceeded1[1] = t >= -10 && t <= 0 ? 1 : 0;  // 10JEC11SR902
    records.push_back(record);
  }
  store(path, records);
  // The stretch ends at the first record back under, t = 10: 20 s long though only 2 records are
  // over.
  const std::string line =
      "over_limit 10JEC11SR902 2026-02-28T23:59:50+05:30 2026-03-01T00:00:10+05:30 0:00:20 "
      "back_under 2 570.500 2026-03-01T00:00:00+05:30\n";
  for (const char* day : {"2026-02-28", "2026-03-01"}) {
    const SRun events = run({"--events", path, "--day", day});
    EXPECT_EQ(0, events.status) << events.errors;
    // Either day prints the whole stretch, not cut at midnight.
    EXPECT_EQ(line, events.output);
  }
  EXPECT_EQ("", run({"--events", path, "--day", "2026-03-02"}).output);
  // Asked for by the SigmaB name, the event is still found and listed under the SigmaR name.
  const SRun csv = run({"--events", path, "--csv", "--node", "10JEC11SB902"});
  EXPECT_EQ(0, csv.status) << csv.errors;
  EXPECT_EQ(
      "kind,node,start,end,duration_s,ended_by,records,peak,peak_time\n"
      "over_limit,10JEC11SR902,2026-02-28T23:59:50+05:30,2026-03-01T00:00:10+05:30,20,back_under,"
      "2,570.5,2026-03-01T00:00:00+05:30\n",
      csv.output);
  // Without events the CSV form keeps its header, while the line form above prints nothing.
  EXPECT_EQ("kind,node,start,end,duration_s,ended_by,records,peak,peak_time\n",
            run({"--events", path, "--csv", "--node", "10JEC11SR901"}).output);
  for (const std::vector<std::string>& misuse : {std::vector<std::string>{"--events"},
                                                 {"--events", path, "--csv", "--csv"},
                                                 {"--events", path, "--day"},
                                                 {"--events", path, "--later"}}) {
    const SRun refused = run(misuse);
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ(0u, refused.output.find("incorrect input parameters\nusage:\n"));
  }
  EXPECT_NE(std::string::npos,
            run({"--events", path, "--node", "X"}).errors.find("unknown node X"));
}

}  // namespace
