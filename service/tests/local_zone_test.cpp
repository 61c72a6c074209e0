// Fixing the zone for the run must keep the zone the process had.
#include "service/local_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "common/testing/scoped_time_zone.h"

namespace {

// Local calendar times of a few instants around the year, DST changes included
// where the system zone has them.
std::string localTexts() {
  std::string texts;
  for (time_t t :
       {time_t{1704067200}, time_t{1711846800}, time_t{1719792000}, time_t{1729990800}}) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, "%F %T %z %Z;", &local);
    texts += text;
  }
  return texts;
}

TEST(LocalZone, UnsetZoneBecomesTheSystemZoneFile) {
  testsupport::ScopedTimeZone unset(nullptr);
  const std::string before = localTexts();
  fixLocalZoneForRun();
  ASSERT_NE(std::getenv("TZ"), nullptr);
  EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
  EXPECT_EQ(localTexts(), before);
}

TEST(LocalZone, ZoneThatIsSetStaysAsItIs) {
  for (const char* zone : {"Europe/Moscow", ""}) {
    testsupport::ScopedTimeZone pinned(zone);
    const std::string before = localTexts();
    fixLocalZoneForRun();
    EXPECT_STREQ(std::getenv("TZ"), zone);
    EXPECT_EQ(localTexts(), before);
  }
}

}  // namespace
