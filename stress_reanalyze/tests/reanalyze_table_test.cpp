// The re-analysis's end table tells each node's time over the limit by the
// event log's rule, as every other view of the history: a stretch counts
// whole on the day it starts in, from its start to its end, however many
// samples a second the recording held.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "result_recorder/tests/result_records.h"
#include "stress_reanalyze/tests/reanalyze_test_support.h"

namespace {

using namespace reanalyzetest;
using testsupport::TempDir;

// Every block of the file written twice in a row: two samples of each
// second, as a recorder that samples faster than its header's second.
void writeEachBlockTwice(const std::string& path) {
  std::vector<std::string> lines = fileLines(path);
  const std::vector<std::size_t> headers = headerLines(lines);
  std::vector<std::string> doubled;
  for (std::size_t b = 0; b < headers.size(); ++b) {
    const std::size_t end = b + 1 < headers.size() ? headers[b + 1] : lines.size();
    for (int copy = 0; copy < 2; ++copy) {
      doubled.insert(doubled.end(), lines.begin() + static_cast<long>(headers[b]),
                     lines.begin() + static_cast<long>(end));
    }
  }
  writeLines(path, doubled);
}

// The oracle, from the stored event log: per UTC day of a stretch's start,
// "NODE H:MM:SS" of each node, its stretches' lengths summed.
std::map<std::string, std::string> overLimitByDay(const std::string& database) {
  const std::string rows = resultstest::queryText(
      database,
      "SELECT start_s, node, sum((end_s - start_s) + (end_ns - start_ns) / 1e9) FROM events "
      "WHERE kind = 'over_limit' GROUP BY start_s / 86400, node ORDER BY start_s / 86400, node");
  std::map<std::string, std::string> byDay;
  for (const std::string& row : testsupport::lines(rows)) {
    long long start = 0;
    char node[64] = "";
    double seconds = 0;
    if (std::sscanf(row.c_str(), "%lld|%63[^|]|%lf", &start, node, &seconds) != 3) continue;
    const std::time_t time = static_cast<std::time_t>(start);
    std::tm fields{};
    gmtime_r(&time, &fields);
    char day[16];
    std::strftime(day, sizeof day, "%F", &fields);
    const long long whole = std::llround(seconds);
    char text[96];
    std::snprintf(text, sizeof text, "%s %lld:%02lld:%02lld", node, whole / 3600, whole / 60 % 60,
                  whole % 60);
    std::string& entry = byDay[day];
    entry += (entry.empty() ? "" : ", ") + std::string(text);
  }
  return byDay;
}

// The table's over-limit column of a day ("-" when none).
std::string overLimitColumn(const std::string& log, const std::string& day) {
  for (const std::string& line : testsupport::lines(log)) {
    if (line.rfind("  " + day + "  ", 0) != 0) continue;
    // day, first, last, samples, gaps: the column after them.
    std::size_t at = 0;
    for (int field = 0; field < 5; ++field) {
      at = line.find_first_not_of(' ', at);
      at = line.find(' ', at);
    }
    const std::size_t column = line.find_first_not_of(' ', at);
    const std::size_t marks = line.find("  [", column);
    return line.substr(column, marks == std::string::npos ? std::string::npos : marks - column);
  }
  return "(no row)";
}

// In UTC the recording's second stretch over the limit runs from 2024-03-07
// 23:24 into 2024-03-08, and the first day holds two samples a second.
TEST(ReanalyzeTable, TimeOverTheLimitIsTheEventLogsAcrossMidnightAndAtTwoSamplesASecond) {
  TempDir recording;
  TempDir out;
  makeRecording(recording.path(), {"--days", "2", "--step", "20", "--start", "2024-03-07"});
  writeEachBlockTwice(recording.path() + "/qbx1_2024_03_07M.stress");
  writeEachBlockTwice(recording.path() + "/qbx1_2024_03_07T.stress");
  std::string log;
  ASSERT_EQ(0, reanalyze({recording.path(), out.path()}, "UTC", &log)) << log;

  const std::map<std::string, std::string> expected = overLimitByDay(out / "results.sqlite");
  ASSERT_EQ(1u, expected.count("2024-03-07")) << log;
  EXPECT_NE(std::string::npos, expected.at("2024-03-07").find(", ")) << "two nodes over the limit";
  EXPECT_EQ(0u, expected.count("2024-03-08")) << "the stretch over midnight starts on 03-07";
  EXPECT_EQ(expected.at("2024-03-07"), overLimitColumn(log, "2024-03-07")) << log;
  EXPECT_EQ("-", overLimitColumn(log, "2024-03-08")) << log;

  // The same table as the emulation's end table prints on the database.
  std::string table;
  ChildProcess charts({STRESS_CHARTS_BIN, "--table", out / "results.sqlite"},
                      ChildProcess::Options{.environment = {"TZ=UTC"}});
  ASSERT_TRUE(charts.wait(std::chrono::seconds(60)));
  for (const char* day : {"2024-03-07", "2024-03-08"}) {
    EXPECT_EQ(overLimitColumn(charts.output(), day), overLimitColumn(log, day)) << day;
  }
}

}  // namespace
