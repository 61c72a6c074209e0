// The cycle and usage commands of result_recorder as a user or a script runs
// them, on a database whose cycle tables hold rows worked out by hand, in a
// zone with a nonzero offset; and their refusals, an older database first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "common/testing/process_runner.h"
#include "result_recorder/tests/cycle_rows.h"
#include "result_recorder/tests/recorder_command.h"
#include "result_recorder/tests/result_records.h"
#include "result_recorder/tests/three_point_curve.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

using namespace recordercommand;
// A day in seconds. The expected outputs pin kMidnight to 2026-03-01T00:00:00+05:30, so kMidnight
// + kDay is the local midnight of 2026-03-02; adding a fixed day holds only while the zone's
// offset stays the same between the two.
constexpr std::int64_t kDay = 86400;

// Splits at each comma and knows nothing of CSV quotes, so a quoted value with one comma comes
// back as two fields with the quote marks left in. An empty line gives one empty field, and a
// trailing comma gives an empty last one.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (const char c : line) {
    if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Gives each test its own folder with a database of hand-made cycle rows, a second one without
// cycle tables and a curve file. The commands run as separate programs, so the tests see only exit
// status and output.
class CycleCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resultstest::store(path, {resultstest::makeRecord(kMidnight, 0),
                              resultstest::makeRecord(kMidnight + kDay + 60, 0)});
    resultstest::store(older, {resultstest::makeRecord(kMidnight, 0)});
    {
      std::string error;
      // This makes the older database: one stored record, but no cycle tables. A failed assertion
      // here leaves SetUp and the test body is not run, so the refusals are never tried on a
      // database that still has the tables.
      ASSERT_TRUE(cyclestest::dropCycleTables(older, error)) << error;
    }
    testsupport::writeFile(curve, cyclestest::kThreePointCurve);
    cyclestest::CCycleRows rows(path);
    // Gate 2, significant range 20 and bin width 5, as the settings case prints them back. The bin
    // numbers below count in this width: range bin n covers 5n to 5n + 5.
    rows.addCycleTables(2, 20, 5);
    rows.cycle("10JEC11SR901", "2026-03-01", 160, 480, kMidnight + 600, 0, kMidnight + 1200, 0);
    // Starts and ends are given as seconds and nanoseconds. This end has half a second, so the
    // listing must print nine decimals for it while times on a whole second print none.
    rows.cycle("10JEC11SR902", "2026-03-02", 320, 400.5, kMidnight + kDay + 30, 0,
               kMidnight + kDay + 60, 500'000'000);
    // Every closed cycle is in the bins, the significant one too (range bin
    // 32); mean bins of one range bin are summed.
    rows.bin("10JEC11SR901", "2026-03-01", 32, 96, 1);
    rows.bin("10JEC11SR901", "2026-03-01", 3, 90, 4);
    // Same range bin as the row before, another mean bin: the histogram must show one line for 15
    // to 20 with 4 + 6 = 10.
    rows.bin("10JEC11SR901", "2026-03-01", 3, 91, 6);
    rows.bin("10JEC11SR901", "2026-03-01", 1, 80, 2);
    // Range bin 64 is 320 to 325 and holds the significant cycle of 320 above; usage must count
    // that cycle once, from its exact range.
    rows.bin("10JEC11SR902", "2026-03-02", 64, 80, 1);
    // The residue after each day; the newest ends in a running extremum.
    rows.residue("10JEC11SR901", "2026-03-01", 0, 400, kMidnight + 100, 0, true);
    rows.residue("10JEC11SR901", "2026-03-01", 1, 560, kMidnight + 200, 0, true);
    rows.residue("10JEC11SR901", "2026-03-01", 2, 500, kMidnight + 300, 0, false);
    // Each day stores the whole residue as it stood after that day, not what the day added: the
    // first two points are repeated and the last has moved from 500 to 480. Adding up the days
    // would count the swing from 400 to 560 twice.
    rows.residue("10JEC11SR901", "2026-03-02", 0, 400, kMidnight + 100, 0, true);
    rows.residue("10JEC11SR901", "2026-03-02", 1, 560, kMidnight + 200, 0, true);
    rows.residue("10JEC11SR901", "2026-03-02", 2, 480, kMidnight + kDay + 5, 250, false);
  }

  // Must stay declared before the paths: members are initialised in the order of declaration, and
  // the three paths are built from the folder.
  TempDir dir;
  const std::string path = dir / "results.sqlite";
  const std::string older = dir / "older.sqlite";
  const std::string curve = dir / "curve.txt";
};

TEST_F(CycleCommandTest, ListsCyclesResidueHistogramAndSettings) {
  // The start lies 600 seconds after midnight, hence 00:10:00 in local time with the zone's
  // offset. The node filter in the cases names this node as 10JEC11SB901, yet the row still shows
  // the SR name.
  const std::string first =
      "10JEC11SR901,2026-03-01,160,480,1,2026-03-01T00:10:00+05:30,2026-03-01T00:20:00+05:30\n";
  const std::string second =
      "10JEC11SR902,2026-03-02,320,400.5,1,2026-03-02T00:00:30+05:30,"
      "2026-03-02T00:01:00.500000000+05:30\n";
  // The header is printed with --csv only. Residue halves follow the closed cycles under the same
  // columns, with count 0.5 and no day: an empty field in CSV, a dash in the plain listing.
  const std::string header = "node,day,range,mean,count,start,end\n";
  const struct {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"--cycles", path, "--csv"}, header + first + second},
      {{"--cycles", path},
       "10JEC11SR901 2026-03-01 160.000 480.000 1 2026-03-01T00:10:00+05:30 "
       "2026-03-01T00:20:00+05:30\n"
       "10JEC11SR902 2026-03-02 320.000 400.500 1 2026-03-02T00:00:30+05:30 "
       "2026-03-02T00:01:00.500000000+05:30\n"},
      {{"--cycles", path, "--day", "2026-03-02", "--csv"}, header + second},
      {{"--cycles", path, "--csv", "--node", "10JEC11SB901"}, header + first},
      // The newest residue: 400 -> 560 -> 480 (not yet confirmed).
      {{"--cycles", path, "--residue", "--csv"},
       header + first + second +
           "10JEC11SR901,,160,480,0.5,2026-03-01T00:01:40+05:30,2026-03-01T00:03:20+05:30\n"
           "10JEC11SR901,,80,520,0.5,2026-03-01T00:03:20+05:30,"
           "2026-03-02T00:00:05.000000250+05:30\n"},
      // After 2026-03-01: 400 -> 560 -> 500.
      {{"--cycles", path, "--day", "2026-03-01", "--residue"},
       "10JEC11SR901 2026-03-01 160.000 480.000 1 2026-03-01T00:10:00+05:30 "
       "2026-03-01T00:20:00+05:30\n"
       "10JEC11SR901 - 160.000 480.000 0.5 2026-03-01T00:01:40+05:30 2026-03-01T00:03:20+05:30\n"
       "10JEC11SR901 - 60.000 530.000 0.5 2026-03-01T00:03:20+05:30 2026-03-01T00:05:00+05:30\n"},
      {{"--cycles", path, "--residue", "--node", "10JEC11SR902", "--csv"}, header + second},
      {{"--cycles", path, "--histogram", "--csv"},
       "node,day,range_from,range_to,count\n"
       "10JEC11SR901,2026-03-01,5,10,2\n"
       "10JEC11SR901,2026-03-01,15,20,10\n"
       "10JEC11SR901,2026-03-01,160,165,1\n"
       "10JEC11SR902,2026-03-02,320,325,1\n"},
      {{"--cycles", path, "--histogram", "--day", "2026-03-02"},
       "10JEC11SR902 2026-03-02 320 325 1\n"},
      {{"--cycles", path, "--histogram", "--csv", "--day", "2027-01-01"},
       "node,day,range_from,range_to,count\n"},
      {{"--cycles", path, "--settings"}, "gate=2 significant=20 bin=5\n"},
  };
  // The whole output is compared, so order, number format and line ends count too. A day without
  // rows is no error: the histogram for 2027-01-01 is the header alone with exit status 0.
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const SRun listed = run(c.args);
    EXPECT_EQ(0, listed.status) << listed.errors;
    EXPECT_EQ(c.output, listed.output);
  }
}

// By hand with the three-point curve (E ratio 1.25):
//   10JEC11SR901 closed: the cycle of 160: SA 100, N 1e5 -> 1e-5; the 10
//     binned cycles of 15..20 at the bin's upper edge 20: SA 12.5,
//     N = 1e5 * 0.125^-2 = 6.4e6 -> 10 / 6.4e6 = 1.5625e-6; the 2 of 5..10:
//     SA 6.25, below the curve -> 0. The bin of 160..165 is a significant
//     cycle, counted with its exact range above. Sum 1.15625e-5.
//   10JEC11SR901 residue, newest: half cycles of 160 (0.5 / 1e5 = 5e-6) and
//     80 (SA 50, N 4e5: 1.25e-6): 6.25e-6. After 2026-03-01: 160 and 60
//     (SA 37.5, N = 1e5 / 0.375^2 = 711111.1: 7.03125e-7): 5.703125e-6.
//   10JEC11SR902 (K = 2): the cycle of 320: SA 400, N = 1e2 * 0.4^-3 = 1562.5
//     -> 6.4e-4.
TEST_F(CycleCommandTest, SumsUsageAgainstTheCurve) {
  // Taken from the same text that SetUp writes to the curve file, so the digest printed with the
  // results must identify the curve that was read.
  const std::string sha = sha256Hex(cyclestest::kThreePointCurve);
  const struct {
    std::vector<std::string> args;
    int node;  // line of this node in the CSV (1 = 10JEC11SR901)
    // The residue is that of the last day in the chosen range, not a sum over days: without --days
    // node 1 has 6.25e-6, up to 2026-03-01 it has 5.703125e-6.
    double closed, residue;
  } cases[] = {
      {{}, 1, 1.15625e-5, 6.25e-6},
      {{}, 2, 6.4e-4, 0},
      {{}, 3, 0, 0},
      {{"--days", "2026-03-01..2026-03-01"}, 1, 1.15625e-5, 5.703125e-6},
      {{"--days", "..2026-03-01"}, 2, 0, 0},
      {{"--days", "2026-03-02.."}, 1, 0, 6.25e-6},
      {{"--days", "2026-03-02..2026-03-05"}, 2, 6.4e-4, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--usage", path, "--csv", "--curve", curve};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.back() + " node " + std::to_string(c.node));
    const SRun usage = run(args);
    EXPECT_EQ(0, usage.status) << usage.errors;
    const std::vector<std::string> lines = testsupport::lines(usage.output);
    // One line for each result node besides the header, also for nodes without any cycle, such as
    // node 3 with its zeros. This must be a fatal check, as the line is picked by index next.
    ASSERT_EQ(1u + kResultNodeCount, lines.size()) << usage.output;
    EXPECT_EQ("node,closed_usage,residue_usage,total_usage,curve,curve_sha256", lines[0]);
    const std::vector<std::string> row = fields(lines[static_cast<std::size_t>(c.node)]);
    // The header names six columns, but the curve's name holds a comma and the plain split cuts it
    // in two.
    ASSERT_EQ(7u, row.size()) << lines[static_cast<std::size_t>(c.node)];
    EXPECT_EQ(kResultNodes[c.node - 1].sigmaRName, row[0]);
    // The tolerance is relative, so an expected zero allows no deviation at all.
    EXPECT_NEAR(c.closed, std::strtod(row[1].c_str(), nullptr), c.closed * 1e-12);
    EXPECT_NEAR(c.residue, std::strtod(row[2].c_str(), nullptr), c.residue * 1e-12);
    const double total = c.closed + c.residue;
    EXPECT_NEAR(total, std::strtod(row[3].c_str(), nullptr), total * 1e-12);
    // The name holds a comma: quoted.
    EXPECT_EQ("\"Three points", row[4]);
    EXPECT_EQ(" for tests\"", row[5]);
    EXPECT_EQ(sha, row[6]);
  }

  // Without --csv the curve's name stands unquoted on a line of its own, and --node leaves only
  // that node's line.
  const SRun one = run({"--usage", path, "--node", "10JEC11SR902", "--curve", curve});
  EXPECT_EQ(0, one.status) << one.errors;
  EXPECT_EQ("curve Three points, for tests sha256 " + sha + "\n10JEC11SR902 0.00064 0 0.00064\n",
            one.output);
}

TEST_F(CycleCommandTest, RefusesWhatItCannotAnswer) {
  // The amplitude rises from 10 to 20 at the second point, which is the fifth line of the file;
  // the message must name that line.
  testsupport::writeFile(dir / "bad_curve.txt",
                         "name X\ncurve_modulus 1\nmaterial_modulus 1\n"
                         "point 10 100\npoint 20 1000\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--cycles", older}, older + ": no cycle tables"},
      {{"--cycles", older, "--csv", "--residue"}, older + ": no cycle tables"},
      {{"--cycles", older, "--histogram", "--csv"}, older + ": no cycle tables"},
      {{"--cycles", older, "--settings"}, older + ": no cycle tables"},
      {{"--usage", older, "--curve", curve}, older + ": no cycle tables"},
      {{"--usage", path, "--curve", dir / "bad_curve.txt"},
       dir / "bad_curve.txt:5: amplitudes must fall from point to point (20 after 10)"},
      {{"--usage", path, "--curve", dir / "none.txt"},
       "cannot read the curve file " + dir / "none.txt"},
      {{"--usage", path, "--curve", curve, "--days", "2026-03-02..2026-03-01"},
       "invalid days 2026-03-02..2026-03-01 (expected YYYY-MM-DD..YYYY-MM-DD)"},
      {{"--usage", path, "--curve", curve, "--days", "2026-03-01"}, "invalid days 2026-03-01"},
      {{"--usage", path, "--curve", curve, "--days", "2026-02-30.."}, "invalid days 2026-02-30.."},
      {{"--usage", path, "--curve", curve, "--node", "10JEC99SR901"}, "unknown node 10JEC99SR901"},
      {{"--cycles", path, "--day", "2026-3-1"}, "invalid day 2026-3-1"},
      {{"--cycles", dir / "missing.sqlite"}, dir / "missing.sqlite: cannot open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const SRun refused = run(c.args);
    EXPECT_EQ(1, refused.status);
    // Nothing may reach standard output on a refusal, so a script reading it never takes part of a
    // result for an answer.
    EXPECT_EQ("", refused.output);
    // A search, not a comparison: the message may go on after the part given, as with invalid days
    // 2026-03-01, which is listed without the expected form.
    EXPECT_NE(std::string::npos, refused.errors.find("Result recorder: " + c.message))
        << refused.errors;
  }

  // Command lines that are wrong in form: an option missing its value, given twice, or not allowed
  // with the others.
  const std::vector<std::vector<std::string>> misuses = {
      {"--cycles"},
      {"--cycles", path, "--settings", "--csv"},
      {"--cycles", path, "--histogram", "--residue"},
      {"--cycles", path, "--csv", "--csv"},
      {"--cycles", path, "--day"},
      {"--usage", path},
      {"--usage", path, "--curve"},
      {"--usage", path, "--curve", curve, "--residue"},
      {"--usage", path, "--curve", curve, "--curve", curve}};
  for (const auto& args : misuses) {
    const SRun misuse = run(args);
    EXPECT_EQ(1, misuse.status);
    // Position 0 means the output begins with this text. Unlike the refusals above, the usage help
    // goes to standard output, though the exit status is 1 as well.
    EXPECT_EQ(0u, misuse.output.find("incorrect input parameters\nusage:\n")) << misuse.output;
  }
}

}  // namespace
