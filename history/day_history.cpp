#include "history/day_history.h"

#include <vector>

#include "history/day_events.h"

bool loadDay(CResultsReader& reader, const SLocalDay& day, SLoadedDay& loaded, std::string& error) {
  loaded.series = SDaySeries{day, {}, {}};
  if (!reader.forEachRow(
          day.start, day.end,
          [&](const SResultRow& row) { loaded.series.add(row.sec, row.nsec, row.nodes); }, error)) {
    return false;
  }
  std::vector<SLimitEvent> events;
  if (!reader.forEachEvent(
          day.start, day.end, -1, [&](const SLimitEvent& event) { events.push_back(event); },
          error)) {
    return false;
  }
  loaded.analysis = analyzeDay(loaded.series);
  applyEvents(loaded.analysis, day, events);
  return true;
}
