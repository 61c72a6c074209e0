// The stress_charts program on real databases written by the recorder's
// writer, in a zone with a nonzero offset.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "history/tests/day_fixture.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/sqlite_handle.h"

namespace {

using testsupport::ChildProcess;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;

// The child process gets its zone through this environment entry; ScopedTimeZone in SetUp only
// sets the zone of the test process.
constexpr const char* kZone = "TZ=America/New_York";

// Turns values in the order of kResultNodes into the record layout the writer takes. Each node's
// family picks one of three arrays and its slot the place in it, so the index n must not be used
// as a slot.
CTirelOutputS recordOf(std::int64_t sec, const std::array<SNodeValues, kResultNodeCount>& nodes) {
  CTirelOutputS record;
  std::memset(&record, 0, sizeof record);
  record.time.tv_sec = sec;
  for (int n = 0; n < kResultNodeCount; ++n) {
    const SResultNode& node = kResultNodes[n];
    double* sigmaR = node.family == EResultNodeFamily::kType1   ? record.sigmaR1
                     : node.family == EResultNodeFamily::kType2 ? record.sigmaR2
                                                                : record.sigmaRPipe;
    std::int32_t* exceeded = node.family == EResultNodeFamily::kType1   ? record.exceeded1
                             : node.family == EResultNodeFamily::kType2 ? record.exceeded2
                                                                        : record.exceededPipe;
    sigmaR[node.slot] = nodes[n].sigmaR;
    exceeded[node.slot] = nodes[n].sigmaR > kSigmaRLimit ? 1 : 0;  // as the service flags it
  }
  return record;
}

// The fixture day 2026-03-01 (New York time) and three samples of the next.
class ChartsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ScopedTimeZone zone("America/New_York");
    const SLocalDay first = *parseLocalDay("2026-03-01");
    const SDaySeries day = dayfixture::sampleDay(first);
    CResultsWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(database_, error)) << error;
    for (std::size_t i = 0; i < day.size(); ++i) {
      std::array<SNodeValues, kResultNodeCount> nodes{};
      for (int n = 0; n < kResultNodeCount; ++n) nodes[n].sigmaR = day.sigmaR[n][i];
      ASSERT_TRUE(writer.append(recordOf(first.start + std::llround(day.times[i]), nodes), error))
          << error;
    }
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(writer.append(recordOf(first.end + 60 * k, {}), error)) << error;
    }
    ASSERT_TRUE(writer.finish(error)) << error;
  }

  struct SRun {
    int exitCode;
    std::string out, err;
    const std::string& output() const { return out; }
    const std::string& errors() const { return err; }
  };
  // The program's path goes in front of the given arguments. A run that outlasts 60 seconds fails
  // the test; the zone is a parameter so that one database can be read under several.
  SRun run(std::vector<std::string> arguments, const char* zone = kZone) {
    arguments.insert(arguments.begin(), STRESS_CHARTS_BIN);
    ChildProcess program(arguments, {{zone}, false});
    EXPECT_TRUE(program.wait(std::chrono::seconds(60)));
    return {program.exitCode(), program.output(), program.errors()};
  }

  // The folder has to be declared before the two paths, because members are initialised in the
  // order of declaration and both paths are built from it.
  TempDir dir_;
  std::string database_ = dir_ / "results.db";
  std::string out_ = dir_ / "out";
};

// The output folder need not exist: the program makes it.
TEST_F(ChartsProgram, WritesAPagePerStoredDayAndTheIndex) {
  auto program = run({database_, out_});
  ASSERT_EQ(program.exitCode, 0) << program.errors();
  EXPECT_EQ(program.output(), out_ + "/charts/qbx1_2026_03_01.html\n" + out_ +
                                  "/charts/qbx1_2026_03_02.html\n" + out_ + "/charts/index.html\n");
  const std::string page = readFile(out_ + "/charts/qbx1_2026_03_01.html");
  // These 41 minutes are the same stretch that the summary test expects as 2460 seconds.
  EXPECT_NE(page.find("<td class=\"name\">10JEC11SR901</td><td>14:00:00</td><td>14:41:00</td>"),
            std::string::npos);
  // The pages have to be well-formed XML, since xmllint is run here without its HTML mode.
  ChildProcess lint({XMLLINT, "--noout", out_ + "/charts/qbx1_2026_03_01.html",
                     out_ + "/charts/qbx1_2026_03_02.html", out_ + "/charts/index.html"});
  ASSERT_TRUE(lint.wait());
  EXPECT_EQ(lint.exitCode(), 0) << lint.errors();
  const std::string index = readFile(out_ + "/charts/index.html");
  EXPECT_NE(index.find("qbx1_2026_03_02.html"), std::string::npos);

  // Named days only; the index then lists those.
  auto one = run({database_, out_, "--day", "2026-03-02"});
  ASSERT_EQ(one.exitCode, 0) << one.errors();
  // The first run's page for 1 March is still on disk, so this shows that the index lists the days
  // of the current run and not whatever the folder holds.
  EXPECT_EQ(readFile(out_ + "/charts/index.html").find("qbx1_2026_03_01.html"), std::string::npos);
}

TEST_F(ChartsProgram, SummaryCutsDaysByTheZone) {
  auto local = run({"--summary", database_});
  ASSERT_EQ(local.exitCode, 0) << local.errors();
  // A full day at one sample a minute would have 1440 samples. The gap of 1800 seconds between two
  // stored samples leaves out 29 of them, which gives 1411.
  EXPECT_EQ(local.output(),
            "2026-03-01 first=00:00:00 last=23:59:00 samples=1411 step_s=60 gaps=1 gap_s=1800 "
            "over=10JEC11SR901:2460,10JEC32SR901:2400\n"
            "2026-03-02 first=00:00:00 last=00:02:00 samples=3 step_s=60 gaps=0 gap_s=0 "
            "over=none\n");

  // Five hours east the same records fall on other days: 19:00 is midnight.
  auto utc = run({"--summary", database_, "--day", "2026-03-02"}, "TZ=UTC");
  ASSERT_EQ(utc.exitCode, 0) << utc.errors();
  // The UTC day takes the 300 samples from 19:00 to 23:59 New York time and the three of the next
  // day, 303 in all. Only the first 58 characters are compared, up to the name of the step field.
  EXPECT_EQ(utc.output().substr(0, 58),
            "2026-03-02 first=00:00:00 last=05:02:00 samples=303 step_s");
}

TEST_F(ChartsProgram, RefusesBadArgumentsBeforeWritingAnything) {
  testsupport::writeFile(dir_ / "not_a_database", "just text, long enough to be no header at all");
  // A FIFO would hold the program in its open until a writer came.
  ASSERT_EQ(0, mkfifo((dir_ / "fifo.db").c_str(), 0600));
  struct SCase {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<SCase> cases = {
      {{}, "usage: "},
      {{database_}, "usage: "},
      {{database_, out_, "--day"}, "usage: "},
      {{database_, out_, "--colour"}, "usage: "},
      {{"--summary", database_, out_}, "usage: "},
      {{database_, out_, "--day", "2026-02-30"}, "not a day (YYYY-MM-DD): 2026-02-30"},
      {{database_, out_, "--day", "2026-03-05"}, "no records of 2026-03-05 in " + database_},
      {{dir_ / "missing.db", out_}, dir_ / "missing.db"},
      {{dir_ / "not_a_database", out_}, dir_ / "not_a_database"},
      {{database_, dir_ / "no_such_folder/out"}, dir_ / "no_such_folder/out"},
      {{database_, dir_ / "new", "--day", "2026-03-05"}, "no records of 2026-03-05"},
      {{"--summary", dir_ / "fifo.db"}, dir_ / "fifo.db: is not a regular file"},
  };
  // The output folder exists already, so the cases that name it are refused for their own reason
  // and not for a missing folder.
  std::filesystem::create_directory(out_);
  for (const auto& c : cases) {
    // back() on an empty vector is undefined, so the case without arguments gets a label of its
    // own.
    SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments.back());
    auto program = run(c.arguments);
    EXPECT_EQ(program.exitCode, 1);
    EXPECT_NE(program.errors().find(c.message), std::string::npos) << program.errors();
    EXPECT_EQ(program.output(), "");
    EXPECT_FALSE(fileExists(out_ + "/charts/index.html"));
  }
  // A folder is made only once the arguments and the database were found good.
  EXPECT_FALSE(fileExists(dir_ / "new"));
  EXPECT_FALSE(fileExists(dir_ / "no_such_folder"));
}

TEST_F(ChartsProgram, ARecordOfNoCalendarDayCostsOnlyItself) {
  {
    // The writer keeps such a record apart now; an archive written before
    // it did may still hold one.
    sqlite3* raw = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(database_.c_str(), &raw));
    CSqliteDatabase database(raw);
    std::string error;
    // Copying a whole row through a temporary table keeps every other column valid without naming
    // it here; only the time is moved out of the calendar's range.
    ASSERT_TRUE(execSqlite(raw,
                           "CREATE TEMP TABLE t AS SELECT * FROM results ORDER BY time_s LIMIT 1;"
                           " UPDATE t SET time_s = 1000000000000000;"  // year 31 million
                           " INSERT INTO results SELECT * FROM t",
                           error))
        << error;
  }
  auto summary = run({"--summary", database_});
  EXPECT_EQ(summary.exitCode, 1);
  EXPECT_NE(summary.errors().find("leaving out records of no calendar day"), std::string::npos)
      << summary.errors();
  // The exit code reports the odd record, yet both real days are still summed up.
  EXPECT_EQ(testsupport::lines(summary.output()).size(), 2u) << summary.output();
}

TEST_F(ChartsProgram, APlantedLinkCostsOnlyItsOwnPage) {
  TempDir elsewhere;
  testsupport::writeFile(elsewhere / "victim", "keep me");
  // The folder is made beforehand so that the link can stand where the page of the first day would
  // be written.
  std::filesystem::create_directories(out_ + "/charts");
  ASSERT_EQ(
      ::symlink((elsewhere / "victim").c_str(), (out_ + "/charts/qbx1_2026_03_01.html").c_str()),
      0);
  auto program = run({database_, out_});
  EXPECT_EQ(program.exitCode, 1);
  EXPECT_NE(program.errors().find("symbolic link"), std::string::npos) << program.errors();
  // Writing through the link would have replaced this text. The run fails for that one page, but
  // goes on to the second day and the index.
  EXPECT_EQ(readFile(elsewhere / "victim"), "keep me");
  EXPECT_TRUE(fileExists(out_ + "/charts/qbx1_2026_03_02.html"));
  EXPECT_TRUE(fileExists(out_ + "/charts/index.html"));
}

}  // namespace
