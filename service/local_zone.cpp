#include "service/local_zone.h"

#include <cstdlib>
#include <ctime>

namespace {

// Where the C library finds the zone when TZ is unset.
constexpr const char* kSystemZone = ":/etc/localtime";

}  // namespace

void fixLocalZoneForRun() {
  if (std::getenv("TZ") != nullptr) return;
  setenv("TZ", kSystemZone, 0);
  tzset();
}
