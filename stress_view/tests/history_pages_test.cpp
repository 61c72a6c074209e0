// The day pages of a year of stored days: each links its stored neighbours
// across a gap, and a day of the last month reads the same whether a month or
// a year is stored before it.
#include "stress_view/history_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "common/calendar.h"
#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/tests/year_history.h"

namespace {

using testsupport::ScopedTimeZone;
using testsupport::TempDir;
using namespace resultstest;

std::string link(std::int64_t utcDay) {
  const std::string day = localDayOf(dayStartUtc(utcDay) + 43200)->text();
  return "<a href=\"/day/" + day + "\">" + day + "</a>";
}

TEST(HistoryPages, ADayPageOfAYearIsThatOfAMonthAndLinksItsStoredNeighbours) {
  ScopedTimeZone zone("Europe/Berlin");  // +01:00: every UTC day's records on its own date
  TempDir dir;
  const std::string year = dir / "year.sqlite";
  const std::string month = dir / "month.sqlite";
  writeHistory(year, 0);
  writeHistory(month, kMonthStart);
  struct SCase {
    std::int64_t day, before, after;
  };
  for (const SCase& c : {SCase{kStretchDay + 1, kStretchDay, kStretchDay + 2},
                         SCase{kDenseDay, kDenseDay - 1, kDenseDay + 1},
                         SCase{kGapFirstDay - 1, kGapFirstDay - 2, kGapEndDay},
                         SCase{kGapEndDay, kGapFirstDay - 1, kGapEndDay + 1}}) {
    const SLocalDay day = *localDayOf(dayStartUtc(c.day) + 43200);
    SCOPED_TRACE(day.text());
    const SHistoryAnswer inYear = dayPage(year, day);
    ASSERT_EQ(inYear.status, 200) << inYear.body;
    EXPECT_NE(inYear.body.find("<a href=\"/\">now</a> · " + link(c.before) + " · " + link(c.after)),
              std::string::npos);
    const SHistoryAnswer inMonth = dayPage(month, day);
    EXPECT_EQ(inMonth.status, 200);
    EXPECT_EQ(inMonth.body, inYear.body);
  }
  const SLocalDay first = *localDayOf(dayStartUtc(0) + 43200);
  const SHistoryAnswer opening = dayPage(year, first);
  ASSERT_EQ(opening.status, 200);
  EXPECT_NE(opening.body.find("<a href=\"/\">now</a> · " + link(1)), std::string::npos);
  const SLocalDay inGap = *localDayOf(dayStartUtc(kGapFirstDay + 1) + 43200);
  const SHistoryAnswer none = dayPage(year, inGap);
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.body, "no records of " + inGap.text());
}

}  // namespace
