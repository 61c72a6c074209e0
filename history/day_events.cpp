#include "history/day_events.h"

double daySeconds(const SLocalDay& day, const STimeStamp& time) {
  return static_cast<double>(time.sec - day.start) + static_cast<double>(time.nsec) / 1e9;
}

void applyEvents(SDayAnalysis& analysis, const SLocalDay& day,
                 const std::vector<SLimitEvent>& events) {
  for (SNodeDay& node : analysis.nodes) node.stretches.clear();
  for (const SLimitEvent& event : events) {
    if (event.kind != EEventKind::kOverLimit || event.node < 0 || event.node >= kResultNodeCount) {
      continue;
    }
    SExceedance stretch;
    stretch.start = daySeconds(day, event.start);
    stretch.lastOver = daySeconds(day, event.lastOver);
    stretch.end = event.active() ? stretch.lastOver : daySeconds(day, event.end);
    stretch.peak = event.peak;
    stretch.peakTime = daySeconds(day, event.peakTime);
    stretch.samples = static_cast<int>(event.records);
    stretch.endedBy = event.endedBy;
    stretch.startsInDay = event.start.sec >= day.start && event.start.sec < day.end;
    analysis.nodes[event.node].stretches.push_back(stretch);
  }
}
