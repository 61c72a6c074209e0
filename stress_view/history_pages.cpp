#include "stress_view/history_pages.h"

#include <vector>

#include "history/day_history.h"
#include "history/sample_gaps.h"
#include "history/thinning.h"
#include "result_recorder/event_time.h"
#include "result_recorder/results_reader.h"
#include "stress_charts/day_page.h"
#include "stress_view/view_text.h"

namespace {

// On false the answer is already filled in, and the caller only has to return it.
bool openReader(CResultsReader& reader, const std::string& path, SHistoryAnswer& answer) {
  std::string error;
  if (reader.open(path, error, EFileMapping::kCopied)) return true;
  answer = SHistoryAnswer{503, "the database cannot be read now: " + error};
  return false;
}

// The names go into the markup unescaped, so each must first pass parseDayText. One that fails
// leaves out its own link and not the other.
std::string navigation(const SDayPlace& place) {
  std::string links = "<a href=\"/\">now</a>";
  // Only days that are dates link: a stored day name is made from the file.
  if (parseDayText(place.before)) {
    links += " · <a href=\"/day/" + place.before + "\">" + place.before + "</a>";
  }
  if (parseDayText(place.after)) {
    links += " · <a href=\"/day/" + place.after + "\">" + place.after + "</a>";
  }
  return links;
}

// Fields without a meaning for the event are written as null, so every object has the same keys: a
// gap has no node, peak or peak time, and a running event has no end or ended_by.
void writeEvent(std::string& out, const SLimitEvent& event) {
  const bool gap = event.kind == EEventKind::kGap;
  // The range check has to come before the table lookup below, as the node number is read from the
  // database and indexes kResultNodes.
  const bool node = !gap && event.node >= 0 && event.node < kResultNodeCount;
  out += "{\"id\":" + std::to_string(event.id) +
         ",\"kind\":" + jsonString(eventKindName(event.kind)) +
         ",\"node\":" + (node ? jsonString(kResultNodes[event.node].sigmaRName) : "null") +
         ",\"start\":" + jsonNumber(epochTime(event.start)) +
         ",\"end\":" + (event.active() ? "null" : jsonNumber(epochTime(event.end))) +
         ",\"ended_by\":" + (event.active() ? "null" : jsonString(eventEndName(event.endedBy))) +
         ",\"active\":" + (event.active() ? "true" : "false") +
         ",\"duration_s\":" + jsonNumber(event.durationSeconds()) +
         ",\"peak\":" + (gap ? "null" : jsonReading(event.peak)) +
         ",\"peak_time\":" + (gap ? "null" : jsonNumber(epochTime(event.peakTime))) +
         ",\"records\":" + std::to_string(event.records) + "}";
}

}  // namespace

SHistoryAnswer dayPage(const std::string& databasePath, const SLocalDay& day) {
  SHistoryAnswer answer;
  CResultsReader reader;
  if (!openReader(reader, databasePath, answer)) return answer;
  std::string error;
  // The day and its neighbours, not the list of every stored day: a page
  // costs its own day's rows however long the history is.
  SDayPlace place;
  if (!reader.placeDay(day.start, day.end, place, error)) return SHistoryAnswer{503, error};
  const std::string name = day.text();
  if (!place.stored) return SHistoryAnswer{404, "no records of " + name};
  // Loaded as stress_charts loads the days it writes pages of.
  SLoadedDay loaded;
  if (!loadDay(reader, day, loaded, error)) return SHistoryAnswer{503, error};
  answer.body = renderDayPage(loaded.series, loaded.analysis, kSigmaRLimit, navigation(place));
  return answer;
}

SHistoryAnswer seriesJson(const std::string& databasePath, const SSeriesQuery& query) {
  SHistoryAnswer answer;
  CResultsReader reader;
  if (!openReader(reader, databasePath, answer)) return answer;
  std::vector<double> times, values;
  std::string error;
  if (!reader.forEachValue(
          query.node.node, query.node.sigmaR, query.from, query.to,
          [&](std::int64_t sec, std::int64_t nsec, double value) {
            times.push_back(static_cast<double>(sec - query.from) +
                            static_cast<double>(nsec) * 1e-9);
            values.push_back(value);
          },
          error)) {
    return SHistoryAnswer{503, error};
  }
  // Lines break where the charts break them: at gaps longer than three
  // typical steps.
  const auto lines = thinToColumns(times, values, static_cast<double>(query.to - query.from),
                                   query.width, longestJoinedSpacing(typicalStep(times)));
  const SResultNode& node = kResultNodes[query.node.node];
  std::string& out = answer.body;
  out = "{\"node\":" + jsonString(query.node.sigmaR ? node.sigmaRName : node.sigmaBName) +
        ",\"quantity\":" + (query.node.sigmaR ? "\"SigmaR\"" : "\"SigmaB\"") +
        ",\"from\":" + std::to_string(query.from) + ",\"to\":" + std::to_string(query.to) +
        ",\"width\":" + std::to_string(query.width) +
        ",\"records\":" + std::to_string(times.size()) + ",\"lines\":[";
  for (std::size_t l = 0; l < lines.size(); ++l) {
    out += l ? ",[" : "[";
    for (std::size_t i = 0; i < lines[l].size(); ++i) {
      if (i) out += ',';
      out += "[" + jsonNumber(static_cast<double>(query.from) + lines[l][i].time) + "," +
             jsonReading(lines[l][i].value) + "]";
    }
    out += "]";
  }
  out += "]}";
  return answer;
}

// Unlike dayPage, a day with nothing stored is no error here: it gives an empty events list.
SHistoryAnswer eventsJson(const std::string& databasePath, const SLocalDay& day) {
  SHistoryAnswer answer;
  CResultsReader reader;
  if (!openReader(reader, databasePath, answer)) return answer;
  std::string error;
  std::string& out = answer.body;
  out = "{\"day\":" + jsonString(day.text()) + ",\"events\":[";
  bool first = true;
  if (!reader.forEachEvent(
          day.start, day.end, -1,
          [&](const SLimitEvent& event) {
            // The comma goes before each event but the first, because the callback cannot know
            // whether another one follows.
            if (!first) out += ',';
            first = false;
            writeEvent(out, event);
          },
          error)) {
    // The body may already hold some events at this point; returning a fresh answer discards that
    // unfinished JSON.
    return SHistoryAnswer{503, error};
  }
  out += "]}";
  return answer;
}
