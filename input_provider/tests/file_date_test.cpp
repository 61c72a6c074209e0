#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "common/testing/scoped_time_zone.h"
#include "input_provider/file_date.h"

namespace {

// Days from 1 January 1970 to a civil date (proleptic Gregorian).
std::int64_t daysSinceEpoch(int year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int yearOfEra = static_cast<int>(year - era * 400);
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

using ZoneGuard = testsupport::ScopedTimeZone;

class FileDate : public ::testing::TestWithParam<const char*> {
 protected:
  ZoneGuard zone{GetParam()};
};

TEST_P(FileDate, ValidNamesGiveWholeDaysSinceTheEpoch) {
  struct Case {
    const char* path;
    int year, month, day;
  };
  const Case cases[] = {
      {"/data/qbx1_2018_08_20M.stress", 2018, 8, 20},
      {"qbx1_2018_08_20T.stress", 2018, 8, 20},
      {"2018_08_20M.stress", 2018, 8, 20},  // exactly 18 characters
      {"qbx1_1970_01_01M.stress", 1970, 1, 1},
      {"qbx1_2024_02_29M.stress", 2024, 2, 29},
      {"qbx1_2024_12_31M.stress", 2024, 12, 31},
      {"qbx1-2018.08x20M.stress", 2018, 8, 20},  // any non-digit between fields
      {"qbx1_2018_02_30M.stress", 2018, 3, 2},   // carried into March
  };
  for (const Case& c : cases) {
    EXPECT_EQ(daysSinceEpoch(c.year, c.month, c.day) * 86400, get_DateFromFileName(c.path))
        << c.path << " in " << GetParam();
  }
}

TEST_P(FileDate, InvalidNamesGiveZero) {
  for (const char* path :
       {"qbx1_2018_13_01M.stress", "qbx1_2018_00_01M.stress", "qbx1_1969_12_31M.stress",
        "qbx1_2018_08_00M.stress", "qbx1_2018_08_32M.stress", "qbx1_abcd_08_20M.stress",
        "018_08_20M.stress", "qbx1M.stress", ""}) {
    EXPECT_EQ(0, get_DateFromFileName(path)) << path << " in " << GetParam();
  }
}

// Local midnight with daylight saving marked as not in effect, so only in
// zones without it on that date.
class LocalMidnight : public FileDate {};

TEST_P(LocalMidnight, DateToTimeTIsLocalMidnight) {
  const std::time_t midnight = dateToTimeT(8, 20, 2018);
  ASSERT_NE(badTime(), midnight);
  std::tm local{};
  ASSERT_NE(nullptr, localtime_r(&midnight, &local));
  EXPECT_EQ(2018 - 1900, local.tm_year);
  EXPECT_EQ(7, local.tm_mon);
  EXPECT_EQ(20, local.tm_mday);
  EXPECT_EQ(0, local.tm_hour);
  EXPECT_EQ(0, local.tm_min);
  EXPECT_EQ(0, local.tm_sec);
  EXPECT_EQ(static_cast<std::time_t>(-1), badTime());
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalMidnight, ::testing::Values("UTC", "Europe/Moscow"));

// A file's date is its UTC midnight in every zone, also where the zone's
// offset changed since 1970: Lisbon by an hour, Singapore by 30 minutes,
// Kathmandu by 15 and Apia by a whole day.
INSTANTIATE_TEST_SUITE_P(Zones, FileDate,
                         ::testing::Values("UTC", "Europe/Moscow", "Europe/Lisbon",
                                           "Asia/Singapore", "Asia/Kathmandu", "Pacific/Apia"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '/') c = '_';
                           }
                           return name;
                         });

TEST(FileDateZones, MidnightsDifferByTheZoneOffset) {
  std::time_t utc = 0, moscow = 0;
  {
    ZoneGuard zone("UTC");
    utc = dateToTimeT(8, 20, 2018);
  }
  {
    ZoneGuard zone("Europe/Moscow");
    moscow = dateToTimeT(8, 20, 2018);
  }
  EXPECT_EQ(3 * 3600, utc - moscow);
}

}  // namespace
