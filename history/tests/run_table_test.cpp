// The end table of an emulation run (stress_charts --table) on databases
// written directly with the recorder's writer, in zones whose days are not
// 24 hours or do not start at midnight.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "history/run_table.h"
#include "result_recorder/results_writer.h"

namespace {

using testsupport::TempDir;

CTirelOutputS recordAt(std::int64_t sec, double sigmaR0) {
  CTirelOutputS record;
  std::memset(&record, 0, sizeof record);
  record.time.tv_sec = sec;
  record.sigmaR1[kResultNodes[0].slot] = sigmaR0;
  record.exceeded1[kResultNodes[0].slot] =
      sigmaR0 > kSigmaRLimit ? 1 : 0;  // as the service sets it
  return record;
}

// A recorded day of the grid `step` from 00:00 UTC, whole.
SRecordedDay recordedDay(const std::string& date, std::int64_t step) {
  SRecordedDay day;
  day.date = date;
  day.start = *utcMidnight(date);
  day.step = step;
  day.grid = gridPointsOfDay(step, 0);
  day.samples = day.blocksM = day.blocksT = day.grid;
  day.last = (day.grid - 1) * step;
  return day;
}

std::vector<SRecordedDay> recordedDays(const std::string& first, int count, std::int64_t step) {
  std::vector<SRecordedDay> days;
  const std::int64_t start = *utcMidnight(first);
  for (int i = 0; i < count; ++i) {
    const std::time_t midnight = static_cast<std::time_t>(start + i * kRecordedDaySeconds);
    std::tm fields{};
    gmtime_r(&midnight, &fields);
    char date[16];
    std::strftime(date, sizeof date, "%F", &fields);
    days.push_back(recordedDay(date, step));
  }
  return days;
}

// Stores what a run over the recording stores (everything but its first
// sample), except the seconds `skip` says to leave out; `over` gives node 0
// SigmaR over the limit.
class RunTable : public ::testing::Test {
 protected:
  void store(const std::vector<SRecordedDay>& recording,
             const std::function<bool(std::int64_t)>& skip = {},
             const std::function<bool(std::int64_t)>& over = {}) {
    CResultsWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(database_, error)) << error;
    bool first = true;
    for (const SRecordedDay& day : recording) {
      for (std::int64_t k = 0; k < day.grid; ++k) {
        const std::int64_t sec = day.start + k * day.step;
        if (std::exchange(first, false) || (skip && skip(sec))) continue;
        ASSERT_TRUE(writer.append(recordAt(sec, over && over(sec) ? 600.0 : 300.0), error));
      }
    }
    ASSERT_TRUE(writer.finish(error)) << error;
  }

  std::string table(const STableRequest& given, STableOutcome* outcome = nullptr) {
    STableRequest request = given;
    request.database = database_;
    CResultsReader reader;
    std::string error;
    EXPECT_TRUE(reader.open(database_, error)) << error;
    std::ostringstream out;
    STableOutcome ignored;
    EXPECT_TRUE(printRunTable(reader, request, out, outcome ? *outcome : ignored, error)) << error;
    return out.str();
  }

  static STableRequest expecting(const std::vector<SRecordedDay>& recording) {
    STableRequest request;
    request.expect = true;
    request.recording = recording;
    return request;
  }

  TempDir dir_;
  std::string database_ = dir_ / "results.sqlite";
};

std::vector<std::string> rowsOf(const std::string& table) {
  std::vector<std::string> rows;
  for (const std::string& line : testsupport::lines(table)) {
    if (line.size() > 2 && line[2] >= '0' && line[2] <= '9') rows.push_back(line);
  }
  return rows;
}

// A complete run is told as complete in every zone: no marks, every local
// day of the recording listed, each with the grid points inside it.
struct SZoneCase {
  const char* zone;
  const char* firstDate;
  int days;
  std::int64_t step;
  const char* dayToSee;  // a local day and its expected sample count
  std::int64_t samplesThatDay;
};

class CompleteRun : public RunTable, public ::testing::WithParamInterface<SZoneCase> {};

TEST_P(CompleteRun, HasNoMarksAndCountsTheGridPointsOfEachLocalDay) {
  const SZoneCase& c = GetParam();
  const testsupport::ScopedTimeZone zone(c.zone);
  const auto recording = recordedDays(c.firstDate, c.days, c.step);
  store(recording);
  STableOutcome outcome;
  const std::string text = table(expecting(recording), &outcome);
  EXPECT_EQ(text.find('['), std::string::npos) << text;  // no marks at all
  EXPECT_EQ(outcome.computed + 1, outcome.recorded);
  bool seen = false;
  for (const std::string& row : rowsOf(text)) {
    std::istringstream fields(row);
    std::string day, first, last;
    std::int64_t samples = 0;
    fields >> day >> first >> last >> samples;
    if (day == c.dayToSee) {
      seen = true;
      EXPECT_EQ(samples, c.samplesThatDay) << text;
    }
  }
  EXPECT_TRUE(seen) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Zones, CompleteRun,
    ::testing::Values(SZoneCase{"UTC", "2024-03-07", 2, 5, "2024-03-08", 17280},
                      // Clocks jump from 00:00 to 01:00 on 2024-09-08: that day starts at 01:00.
                      SZoneCase{"America/Santiago", "2024-09-06", 4, 600, "2024-09-08", 138},
                      SZoneCase{"Asia/Beirut", "2024-03-30", 3, 600, "2024-03-31", 138},
                      // +13:45: every local day holds grid points of two recorded days.
                      SZoneCase{"Pacific/Chatham", "2024-06-01", 3, 600, "2024-06-02", 144},
                      SZoneCase{"America/New_York", "2024-03-09", 3, 600, "2024-03-10", 138},
                      SZoneCase{"America/New_York", "2024-11-02", 3, 600, "2024-11-03", 150}),
    [](const auto& info) {
      std::string name = std::string(info.param.zone) + "_" + info.param.dayToSee;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(RunTable, MarksWhatIsMissingAndTellsTheTimeOverTheLimit) {
  const testsupport::ScopedTimeZone zone("UTC");
  auto recording = recordedDays("2024-03-07", 4, 300);
  const std::int64_t day1 = recording[0].start, day2 = recording[1].start;
  const std::int64_t day3 = recording[2].start;
  recording[1].whole = false;  // the recording of day 2 ends at 11:00
  recording[1].samples = 133;
  recording[1].last = 11 * 3600 - 300;
  store(
      recording,
      [&](std::int64_t sec) {
        return (sec >= day1 + 3600 && sec < day1 + 7200) ||  // a gap of an hour on day 1
               (sec >= day2 + 11 * 3600 && sec < day3) ||    // day 2 ends at 11:00
               (sec >= day3 && sec < day3 + 2 * 3600) ||     // day 3 starts at 02:00
               sec >= day3 + 86400;                          // no day 4
      },
      [&](std::int64_t sec) { return sec >= day1 + 14 * 3600 && sec < day1 + 14 * 3600 + 2700; });
  STableRequest request = expecting(recording);
  request.interrupted = true;
  const auto rows = rowsOf(table(request));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0],
            "  2024-03-07  00:05:00  23:55:00      275     1  10JEC11SR901 0:45:00  [SHORT: 275 of "
            "287 samples]");
  EXPECT_EQ(rows[1],
            "  2024-03-08  00:00:00  10:55:00      132     0  -  [SHORT: 132 of 288 samples, cut "
            "short, incomplete recording]");
  EXPECT_EQ(
      rows[2],
      "  2024-03-09  02:00:00  23:55:00      264     0  -  [SHORT: 264 of 288 samples, starts "
      "late, interrupted]");
  EXPECT_EQ(rows[3],
            "  2024-03-10  -         -               0     -  -  [NOT COMPUTED, interrupted]");
}

// A stop that comes after the last sample was taken leaves the days whole:
// none is marked interrupted, though the run was.
TEST_F(RunTable, AStopAfterTheLastSampleMarksNoDayInterrupted) {
  const testsupport::ScopedTimeZone zone("UTC");
  const auto recording = recordedDays("2024-03-07", 2, 300);
  store(recording, {}, {});
  STableRequest request = expecting(recording);
  request.interrupted = true;
  const auto rows = rowsOf(table(request));
  ASSERT_EQ(rows.size(), 2u);
  for (const std::string& row : rows) EXPECT_EQ(row.find("interrupted"), std::string::npos) << row;
}

// The time over the limit is the event log's: a stretch over midnight counts
// whole on the day it starts in, and not on the next, as on the chart pages.
TEST_F(RunTable, AStretchOverMidnightCountsOnTheDayItStartsIn) {
  const testsupport::ScopedTimeZone zone("UTC");
  const auto recording = recordedDays("2024-03-07", 2, 300);
  const std::int64_t midnight = recording[1].start;
  store(recording, {},
        [&](std::int64_t sec) { return sec >= midnight - 1800 && sec < midnight + 2100; });
  const auto rows = rowsOf(table(expecting(recording)));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "  2024-03-07  00:05:00  23:55:00      287     0  10JEC11SR901 1:05:00");
  EXPECT_EQ(rows[1], "  2024-03-08  00:00:00  23:55:00      288     0  -");
}

TEST_F(RunTable, WithoutTheRecordingListsStoredDaysOrARange) {
  const testsupport::ScopedTimeZone zone("Europe/Berlin");
  store(recordedDays("2024-03-07", 2, 600));
  EXPECT_EQ(rowsOf(table({})).size(), 3u);  // a recorded UTC day spreads over two local days
  STableRequest range;
  range.from = parseLocalDay("2024-03-08");
  range.to = parseLocalDay("2024-03-10");
  const auto rows = rowsOf(table(range));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[2].find("2024-03-10  -"), std::string::npos) << rows[2];
}

// 1,001 recorded days in one pass: every day there, none marked. (How long
// 30, 300 and 3,660 days take is measured by the benchmark.)
TEST_F(RunTable, AThousandDaysAreAllTold) {
  const testsupport::ScopedTimeZone zone("America/Santiago");
  const auto recording = recordedDays("2022-01-01", 1001, 3600);
  store(recording);
  const std::string text = table(expecting(recording));
  EXPECT_EQ(text.find('['), std::string::npos) << text.substr(0, 2000);
  EXPECT_EQ(rowsOf(text).size(), 1002u);  // the last recorded hours fall on a further local day
}

}  // namespace
