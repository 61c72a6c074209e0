#include "history/over_limit_time.h"

double overLimitSeconds(const std::vector<SLimitEvent>& events, const SLocalDay& day, int node) {
  double seconds = 0;
  for (const SLimitEvent& event : events) {
    if (event.kind != EEventKind::kOverLimit || event.node != node) continue;
    if (event.start.sec < day.start || event.start.sec >= day.end) continue;
    seconds += event.durationSeconds();
  }
  return seconds;
}
