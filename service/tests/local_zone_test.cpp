// Fixing the zone for the run must keep the zone the process had.
#include "local_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "common/testing/scoped_time_zone.h"

namespace {

// Restores TZ (set or unset) when the test ends.
class ZoneEnvironment {
 public:
  ZoneEnvironment() {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
  }
  ~ZoneEnvironment() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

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
  ZoneEnvironment restore;
  unsetenv("TZ");
  tzset();
  const std::string before = localTexts();
  fixLocalZoneForRun();
  ASSERT_NE(std::getenv("TZ"), nullptr);
  EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
  EXPECT_EQ(localTexts(), before);
}

TEST(LocalZone, ZoneThatIsSetStaysAsItIs) {
  ZoneEnvironment restore;
  for (const char* zone : {"Europe/Moscow", ""}) {
    testsupport::ScopedTimeZone pinned(zone);
    const std::string before = localTexts();
    fixLocalZoneForRun();
    EXPECT_STREQ(std::getenv("TZ"), zone);
    EXPECT_EQ(localTexts(), before);
  }
}

}  // namespace
