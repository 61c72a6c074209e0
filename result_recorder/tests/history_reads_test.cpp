// Reads of a long history: the stored days, a day's neighbours and the events
// of a range are those the whole-history queries give, at a cost that does not
// grow with the number of stored days.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_schema.h"
#include "result_recorder/sqlite_handle.h"
#include "result_recorder/tests/result_records.h"
#include "result_recorder/tests/year_history.h"

namespace {

using testsupport::ScopedTimeZone;
using testsupport::TempDir;
using namespace resultstest;

class HistoryReads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory must exist before either path is asked for, since both path helpers
    // dereference this pointer. They are valid only until the suite's teardown resets it.
    dir_ = std::make_unique<TempDir>();
    writeHistory(yearPath(), 0);
    writeHistory(monthPath(), kMonthStart);
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string yearPath() { return *dir_ / "year.sqlite"; }
  static std::string monthPath() { return *dir_ / "month.sqlite"; }

  static CResultsReader open(const std::string& path) {
    CResultsReader reader;
    std::string error;
    EXPECT_TRUE(reader.open(path, error)) << error;
    return reader;
  }

  // The ids of the events overlapping [from, to), by the one-sided query
  // that walked every event since the first.
  static std::vector<std::int64_t> eventsByWholeLog(const std::string& path, std::int64_t from,
                                                    std::int64_t to, int node) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr));
    CSqliteDatabase database(raw);
    std::string error;
    // The range is half-open. An event without ended_by is still active and overlaps however early
    // it began. One that ended at exactly ?1 is left out, but one that ended a fraction of a
    // second later is in: with ?1 = 100, an end of 100.0 is out and 100.5 is in. The order matters
    // too, as the id lists are compared element by element.
    CSqliteStatement select = prepareSqlite(
        raw,
        "SELECT id FROM events WHERE start_s < ?2 AND (ended_by IS NULL OR end_s > ?1 OR"
        " (end_s = ?1 AND end_ns > 0)) AND (?3 IS NULL OR node = ?3)"
        " ORDER BY start_s, start_ns, id",
        error);
    EXPECT_TRUE(select) << error;
    std::vector<std::int64_t> ids;
    if (!select) return ids;
    sqlite3_bind_int64(select.get(), 1, from);
    sqlite3_bind_int64(select.get(), 2, to);
    const std::string name = node >= 0 ? sigmaRColumn(node) : "";
    // For node -1 the parameter stays unbound, which SQLite reads as NULL, and the query's ?3 IS
    // NULL then lets the events of every node through, gaps included.
    if (node >= 0) sqlite3_bind_text(select.get(), 3, name.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
      ids.push_back(sqlite3_column_int64(select.get(), 0));
    }
    return ids;
  }

  static std::vector<std::int64_t> events(CResultsReader& reader, std::int64_t from,
                                          std::int64_t to, int node) {
    std::vector<std::int64_t> ids;
    std::string error;
    EXPECT_TRUE(reader.forEachEvent(
        from, to, node, [&](const SLimitEvent& event) { ids.push_back(event.id); }, error))
        << error;
    return ids;
  }

  // What a day page reads: the day's place, its rows and its events.
  static SReadCost dayPageCost(CResultsReader& reader, const SLocalDay& day) {
    // The cost returned below covers the reads between the two readCost calls, so nothing else may
    // use this reader in between.
    reader.readCost(true);
    std::string error;
    SDayPlace place;
    EXPECT_TRUE(reader.placeDay(day.start, day.end, place, error)) << error;
    std::int64_t rows = 0;
    EXPECT_TRUE(reader.forEachRow(
        day.start, day.end, [&](const SResultRow&) { ++rows; }, error))
        << error;
    // The ids are dropped; the call is here for the reading it causes.
    events(reader, day.start, day.end, -1);
    return reader.readCost(false);
  }

  static std::unique_ptr<TempDir> dir_;
};

std::unique_ptr<TempDir> HistoryReads::dir_;

TEST_F(HistoryReads, TheDaysAreThoseOfTheDaysViewInEveryZone) {
  for (const char* zone : {"UTC", "Europe/Berlin", "Asia/Kolkata", "America/Sao_Paulo"}) {
    SCOPED_TRACE(zone);
    ScopedTimeZone pinned(zone);
    CResultsReader reader = open(yearPath());
    std::vector<SStoredDay> counted, named;
    std::string error;
    ASSERT_TRUE(reader.listDays(counted, error)) << error;
    ASSERT_TRUE(reader.listDays(named, error, false)) << error;
    const std::vector<SStoredDay> expected = daysView(yearPath());
    expectSameDays(expected, counted, true);
    expectSameDays(expected, named, false);
  }
}

TEST_F(HistoryReads, ADayKnowsItsStoredNeighboursAcrossAGap) {
  ScopedTimeZone pinned("Asia/Kolkata");  // +05:30: UTC days straddle local midnight
  CResultsReader reader = open(yearPath());
  // Noon is used because 12:00 UTC is 17:30 in Kolkata, still the same date. Midnight UTC would do
  // here as well, but a day's last hours would not: 18:30 UTC is already the next local day.
  auto name = [](std::int64_t utcDay) { return localDayOf(dayStartUtc(utcDay) + 43200)->text(); };
  struct SCase {
    std::int64_t day;  // UTC day number; its local day is the one holding its noon
    bool stored;
    std::string before, after;
  };
  // Days 355 to 357 hold no records, so 355 has 354 and 358 as its neighbours, and 358 looks back
  // to 354. Day 400 lies after all the data: it still finds the last stored day, 365, before it
  // and has an empty name after it.
  const std::vector<SCase> cases = {
      // A UTC day's last record is the next local day's first.
      {0, true, "", name(1)},
      {15, true, name(14), name(16)},
      {353, true, name(352), name(354)},
      {355, false, name(354), name(358)},
      {358, true, name(354), name(359)},
      {364, true, name(363), name(365)},
      {400, false, name(365), ""},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.day);
    const SLocalDay day = *localDayOf(dayStartUtc(c.day) + 43200);
    SDayPlace place;
    std::string error;
    ASSERT_TRUE(reader.placeDay(day.start, day.end, place, error)) << error;
    EXPECT_EQ(place.stored, c.stored);
    EXPECT_EQ(place.before, c.before);
    EXPECT_EQ(place.after, c.after);
  }
}

TEST_F(HistoryReads, TheEventsOfARangeAreThoseOverlappingIt) {
  ScopedTimeZone pinned("Europe/Berlin");
  CResultsReader reader = open(yearPath());
  std::vector<SStoredDay> days;
  std::string error;
  ASSERT_TRUE(reader.listDays(days, error, false)) << error;
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (const SStoredDay& stored : days) {
    // The bounds come from the local calendar, so a day on which the clocks change is 23 or 25
    // hours long here.
    const SLocalDay day = *parseLocalDay(stored.day);
    ranges.emplace_back(day.start, day.end);
  }
  // Ranges that start inside a stretch, a gap or the dense day's flapping.
  for (std::int64_t hour = 0; hour < 24 * 3; hour += 5) {
    ranges.emplace_back(dayStartUtc(kStretchDay) + hour * 3600 + 1,
                        dayStartUtc(kStretchDay) + hour * 3600 + 7200);
  }
  // Five-minute ranges every seven minutes, 206 of them, the last starting at minute 1435 and so
  // ending exactly at midnight.
  for (std::int64_t minute = 0; minute < 24 * 60; minute += 7) {
    ranges.emplace_back(dayStartUtc(kDenseDay) + minute * 60,
                        dayStartUtc(kDenseDay) + minute * 60 + 300);
  }
  ranges.emplace_back(dayStartUtc(kGapFirstDay + 1), dayStartUtc(kGapFirstDay + 2));  // the gap
  // Doubling the seconds puts the end far past the stored data, where only an event's start can
  // still decide.
  ranges.emplace_back(dayStartUtc(364), dayStartUtc(365) * 2);  // the active stretch
  for (const auto& [from, to] : ranges) {
    for (int node : {-1, 0, 1}) {
      SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to) + " node " +
                   std::to_string(node));
      EXPECT_EQ(events(reader, from, to, node), eventsByWholeLog(yearPath(), from, to, node));
    }
  }
  // The fixture has what the cases are about.
  EXPECT_GE(events(reader, dayStartUtc(kDenseDay), dayStartUtc(kDenseDay + 1), 0).size(), 24u);
  EXPECT_EQ(
      eventsByWholeLog(yearPath(), dayStartUtc(kStretchDay + 1), dayStartUtc(kStretchDay + 2), 0)
          .size(),
      1u);
  EXPECT_EQ(
      eventsByWholeLog(yearPath(), dayStartUtc(kGapFirstDay + 1), dayStartUtc(kGapFirstDay + 2), -1)
          .size(),
      1u);
}

TEST_F(HistoryReads, ADayCostsTheSameWithAMonthOrAYearStored) {
  ScopedTimeZone pinned("Europe/Berlin");
  CResultsReader month = open(monthPath());
  CResultsReader year = open(yearPath());
  for (const std::int64_t utcDay : {kStretchDay + 1, kStretchDay + 2, kStretchDay + 5, kDenseDay,
                                    kDenseDay + 1, kGapFirstDay - 1, kGapEndDay}) {
    const SLocalDay day = *localDayOf(dayStartUtc(utcDay) + 43200);
    SCOPED_TRACE(day.text());
    const SReadCost inMonth = dayPageCost(month, day);
    const SReadCost inYear = dayPageCost(year, day);
    EXPECT_GT(inYear.steps, 0);
    EXPECT_EQ(inYear.steps, inMonth.steps);
    EXPECT_EQ(inYear.fullScanSteps, 0);
    // The day's line of --list: its count from the quarter hours.
    auto countCost = [&](CResultsReader& reader) {
      std::string error;
      std::int64_t count = 0;
      reader.readCost(true);
      EXPECT_TRUE(reader.countRows(day.start, day.end, count, error)) << error;
      return reader.readCost(false);
    };
    const SReadCost countInMonth = countCost(month);
    const SReadCost countInYear = countCost(year);
    EXPECT_EQ(countInYear.steps, countInMonth.steps);
    EXPECT_LT(countInYear.steps, 1000);
  }
  // Listing the days without their counts costs a few seeks a day, not
  // the dense day's rows; with their counts (--list) it adds the day's
  // quarter hours, the same with a month or a year before it.
  auto listingCost = [](CResultsReader& reader, bool counted, std::vector<SStoredDay>& days) {
    std::string error;
    reader.readCost(true);
    EXPECT_TRUE(reader.listDays(days, error, counted)) << error;
    return reader.readCost(false);
  };
  std::vector<SStoredDay> days;
  const SReadCost listing = listingCost(year, false, days);
  EXPECT_EQ(listing.fullScanSteps, 0);
  EXPECT_LT(listing.steps, static_cast<std::int64_t>(days.size()) * 100);
  std::vector<SStoredDay> yearDays;
  std::vector<SStoredDay> monthDays;
  const SReadCost yearList = listingCost(year, true, yearDays);
  const SReadCost monthList = listingCost(month, true, monthDays);
  EXPECT_EQ(yearList.fullScanSteps, 0);
  EXPECT_EQ(monthList.fullScanSteps, 0);
  // Counting the dense day's 86,400 rows alone would take more.
  EXPECT_LT(yearList.steps, static_cast<std::int64_t>(yearDays.size()) * 150);
  EXPECT_LT(monthList.steps, static_cast<std::int64_t>(monthDays.size()) * 150);
}

}  // namespace
