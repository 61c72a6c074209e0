// The page of now and its fragment of facts: the banner, the newest record,
// the active alarms, the nodes, the cycles and the day's events.
#include <algorithm>
#include <cmath>
#include <vector>

#include "result_recorder/event_time.h"
#include "stress_charts/page_markup.h"
#include "stress_view/live_cycles.h"
#include "stress_view/now_page.h"
#include "stress_view/now_page_parts.h"
#include "stress_view/view_text.h"

namespace {

using namespace nowpage;

constexpr int kBarWidth = 120;
constexpr int kBarHeight = 10;
// A node at or above this share of the limit is shown as close to it.
constexpr double kNearShare = 0.9;

std::string levelClass(double sigmaR, bool over, double limit) {
  if (over) return "over";
  if (!std::isfinite(sigmaR)) return "none";
  return sigmaR >= kNearShare * limit ? "near" : "ok";
}

void writeBanner(std::string& out, const SLiveSnapshot& snapshot, const SNowContext& context) {
  const double age = context.steadyNow - snapshot.arrival;
  if (snapshot.database != EDatabaseState::kOpen) {
    out += "<p class=\"banner stale\" id=\"banner\" data-state=\"no-database\">NOT LIVE: " +
           escapeMarkup(snapshot.databaseMessage) + "</p>";
  } else if (!snapshot.hasRecord) {
    out +=
        "<p class=\"banner stale\" id=\"banner\" data-state=\"no-record\">NOT LIVE: the "
        "database holds no record yet</p>";
  } else if (snapshot.stale(context.steadyNow, context.staleAfter)) {
    out +=
        "<p class=\"banner stale\" id=\"banner\" data-state=\"stale\">NOT LIVE: no new record "
        "for " +
        ageText(age) + " (more than " + shortNumber(context.staleAfter, 1) +
        " s); the values below are the last ones stored</p>";
  } else {
    out += "<p class=\"banner live\" id=\"banner\" data-state=\"live\">Live: records arriving</p>";
  }
}

void writeNewest(std::string& out, const SLiveSnapshot& snapshot, const SNowContext& context) {
  if (!snapshot.hasRecord) return;
  const double age = context.steadyNow - snapshot.arrival;
  out += "<p class=\"facts\" id=\"newest\" data-newest=\"" + jsonNumber(snapshot.newestTime()) +
         "\">Newest record <b>" + localDateTimeText(snapshot.newest.sec) +
         "</b> (its own time stamp, local time), arrived " + ageText(age) + " ago · rendered " +
         clockOf(context.wallNow) + "</p>";
  if (!snapshot.newerStored) return;
  // The page follows the records in the order they are stored: a record
  // stamped later than the one stored last is named, never shown as newest.
  const std::string later =
      localDateTimeText(static_cast<std::int64_t>(std::floor(snapshot.newerStoredTime)));
  if (snapshot.newerStoredFromFuture(context.wallNow)) {
    out +=
        "<p class=\"banner info\" id=\"order\" data-order=\"future\">A record from the "
        "future is stored: " +
        later +
        ", later than this machine's clock. The page shows the records in the order they "
        "arrive; the newest record above is the one stored last.</p>";
  } else {
    out +=
        "<p class=\"banner info\" id=\"order\" data-order=\"older\">The record stored last "
        "is older than the newest stored record, " +
        later +
        " (the plant's clock went back, or older records were stored). The page shows the "
        "records in the order they arrive.</p>";
  }
}

std::string eventNodeName(const SLimitEvent& event) {
  if (event.kind == EEventKind::kGap || event.node < 0 || event.node >= kResultNodeCount) {
    return "(all)";
  }
  return std::string(kResultNodes[event.node].sigmaRName);
}

// Newest first: the alarm that just began is the one to see.
std::vector<const SLimitEvent*> newestFirst(const SLiveSnapshot& snapshot, bool activeOnly) {
  std::vector<const SLimitEvent*> events;
  for (const SLimitEvent& event : snapshot.events) {
    if (!activeOnly || (event.kind == EEventKind::kOverLimit && event.active())) {
      events.push_back(&event);
    }
  }
  std::stable_sort(events.begin(), events.end(), [](const SLimitEvent* a, const SLimitEvent* b) {
    if (a->start == b->start) return a->id > b->id;
    return b->start < a->start;
  });
  return events;
}

// Lengths follow the event log's one rule (SLimitEvent::durationSeconds):
// a running stretch up to its last record over the limit.
void writeActive(std::string& out, const SLiveSnapshot& snapshot, const SNowContext& context) {
  out += "<h2>Over the limit now</h2>";
  const std::vector<const SLimitEvent*> active = newestFirst(snapshot, true);
  if (active.empty()) {
    out += "<p id=\"active\" data-count=\"0\">No node is over the limit " +
           shortNumber(context.limit, 1) + " MPa.</p>";
    return;
  }
  out += "<table id=\"active\" data-count=\"" + std::to_string(active.size()) +
         "\"><thead><tr><th class=\"name\">node</th><th>since</th><th>for</th><th>peak "
         "SigmaR (MPa)</th><th>at</th><th>records</th></tr></thead><tbody>";
  for (const SLimitEvent* event : active) {
    const std::string name = eventNodeName(*event);
    out += "<tr class=\"active-event\" data-node=\"" + name + "\" data-id=\"" +
           std::to_string(event->id) + "\"><td class=\"name\">" + name + "</td><td>" +
           localDateTimeText(event->start.sec) + "</td><td>" +
           durationText(event->durationSeconds()) + "</td><td class=\"over\">" +
           stressText(event->peak) + "</td><td>" + clockOf(epochTime(event->peakTime)) +
           "</td><td>" + std::to_string(event->records) + "</td></tr>";
  }
  out += "</tbody></table>";
}

std::string endText(const SLimitEvent& event) {
  switch (event.endedBy) {
    case EEventEnd::kActive:
      return "still over";
    case EEventEnd::kBackUnder:
      return "back under";
    case EEventEnd::kGap:
      return "cut by a gap";
    case EEventEnd::kEndOfData:
      break;
  }
  return "end of data";
}

void writeDayEvents(std::string& out, const SLiveSnapshot& snapshot) {
  const std::string day = localDateText(snapshot.newest.sec);
  out += "<h2>Events of " + day + "</h2>";
  std::vector<const SLimitEvent*> events = newestFirst(snapshot, false);
  if (events.empty()) {
    out += "<p id=\"events\" data-count=\"0\">No event on " + day + ".</p>";
    return;
  }
  const std::size_t total = events.size();
  if (total > kPushedEvents) {
    events.resize(kPushedEvents);
    out += "<p id=\"events-shown\" data-total=\"" + std::to_string(total) + "\">The " +
           std::to_string(kPushedEvents) + " newest of " + std::to_string(total) +
           " events; all of them: <a href=\"/api/events?day=" + day + "\">/api/events?day=" + day +
           "</a></p>";
  }
  out +=
      "<table id=\"events\" data-count=\"" + std::to_string(events.size()) +
      "\"><thead><tr><th>event</th><th class=\"name\">node</th><th>start</th><th>end</th>"
      "<th>lasted</th><th class=\"name\">ended</th><th>peak SigmaR (MPa)</th></tr></thead><tbody>";
  for (const SLimitEvent* event : events) {
    const bool gap = event->kind == EEventKind::kGap;
    const std::string name = eventNodeName(*event);
    out += "<tr class=\"day-event" + std::string(event->active() ? " active" : "") +
           "\" data-node=\"" + name + "\" data-id=\"" + std::to_string(event->id) +
           "\" data-end=\"" + std::string(eventEndName(event->endedBy)) + "\"><td>" +
           (gap ? "gap" : "over the limit") + "</td><td class=\"name\">" + name + "</td><td>" +
           localDateTimeText(event->start.sec) + "</td><td>" +
           (event->active() ? std::string("-") : localDateTimeText(event->end.sec)) + "</td><td>" +
           durationText(event->durationSeconds()) + "</td><td class=\"name\">" +
           (gap ? std::string("records again") : endText(*event)) + "</td><td" +
           (gap ? ">-" : " class=\"over\">" + stressText(event->peak)) + "</td></tr>";
  }
  out += "</tbody></table>";
}

void writeBar(std::string& out, double sigmaR, const std::string& level, double limit) {
  const double share = std::isfinite(sigmaR) ? std::clamp(sigmaR / limit, 0.0, 1.0) : 0.0;
  out += "<svg class=\"bar\" width=\"" + std::to_string(kBarWidth) + "\" height=\"" +
         std::to_string(kBarHeight) + "\" role=\"img\"><rect class=\"bar-back\" width=\"" +
         std::to_string(kBarWidth) + "\" height=\"" + std::to_string(kBarHeight) +
         "\"/><rect class=\"bar-" + level + "\" width=\"" +
         formattedNumber(share * kBarWidth, "%.1f") + "\" height=\"" + std::to_string(kBarHeight) +
         "\"/></svg>";
}

void writeNodes(std::string& out, const SLiveSnapshot& snapshot, const SNowContext& context) {
  out += "<h2>Nodes</h2><div class=\"groups\">";
  for (const SPlantGroup& group : plantGroups()) {
    out += "<table class=\"group\"><caption>" + group.title +
           "</caption><thead><tr><th class=\"name\">node</th><th>SigmaB (MPa)</th>"
           "<th>SigmaR (MPa)</th><th>of " +
           shortNumber(context.limit, 1) +
           " MPa</th><th class=\"name\">state</th></tr></thead><tbody>";
    for (int n : group.nodes) {
      const SResultNode& node = kResultNodes[n];
      const SNodeValues values =
          snapshot.hasRecord ? snapshot.newest.nodes[n] : SNodeValues{NAN, NAN, 0};
      const SNodeState& state = snapshot.states[n];
      const std::string level = levelClass(values.sigmaR, state.over, context.limit);
      const double percent = percentOf(values.sigmaR, context.limit);
      out += "<tr class=\"node " + level + "\" data-node=\"" + std::string(node.sigmaRName) +
             "\" data-sigma-r=\"" + jsonNumber(values.sigmaR) + "\" data-state=\"" + level +
             "\"><td class=\"name\" title=\"" + familyText(node.family) + " node " +
             std::to_string(node.node) + "\">" + std::string(node.sigmaRName) + "</td><td>" +
             stressText(values.sigmaB) + "</td><td class=\"value\">" + stressText(values.sigmaR) +
             "</td><td>";
      writeBar(out, values.sigmaR, level, context.limit);
      out += " " +
             (std::isfinite(percent) ? formattedNumber(percent, "%.0f") + " %" : std::string("-")) +
             "</td><td class=\"name\">";
      if (state.over) {
        out += "OVER since " + clockOf(state.since) + ", peak " + stressText(state.peak) + " MPa";
      } else if (!std::isfinite(values.sigmaR)) {
        out += "no value";
      } else {
        out += level == "near" ? "near the limit" : "ok";
      }
      out += "</td></tr>";
    }
    out += "</tbody></table>";
  }
  out += "</div>";
}

// Per node the cycles of the newest record's day and, with a curve, the
// usage to date: a node table like the day page's, so both read alike.
void writeCycles(std::string& out, const SLiveCycles& cycles) {
  out += "<h2>Stress cycles of " + cycles.day + "</h2>";
  if (cycles.withCurve) {
    out += "<p>Usage to date against the curve <q>" + escapeMarkup(cycles.toDate.curveName) +
           "</q> (SHA-256 <code>" + escapeMarkup(cycles.toDate.curveSha256) +
           "</code>): every closed cycle stored and the open residue.</p>";
  }
  out +=
      "<table id=\"cycles\"><thead><tr><th class=\"name\">node</th><th>cycles today</th>"
      "<th>significant (&#8805; " +
      shortNumber(cycles.today.significant, 3) + " MPa)</th><th>largest range (MPa)</th>";
  if (cycles.withCurve) out += "<th>usage to date</th>";
  out += "</tr></thead><tbody>";
  for (int n = 0; n < kResultNodeCount; ++n) {
    const SNodeCycles& node = cycles.today.nodes[static_cast<std::size_t>(n)];
    out += "<tr class=\"node-cycles\" data-node=\"" + std::string(kResultNodes[n].sigmaRName) +
           "\" data-cycles=\"" + std::to_string(node.closed) + "\"><td class=\"name\">" +
           std::string(kResultNodes[n].sigmaRName) + "</td><td>" + std::to_string(node.closed) +
           "</td><td>" + std::to_string(node.significant) + "</td><td>" +
           (node.largestBelow ? "&lt; " : "") + stressText(node.largest) + "</td>";
    if (cycles.withCurve) {
      out += "<td>" +
             usageText(cycles.toDate.closed[static_cast<std::size_t>(n)] +
                       cycles.toDate.residue[static_cast<std::size_t>(n)]) +
             "</td>";
    }
    out += "</tr>";
  }
  out += "</tbody></table>";
}

}  // namespace

std::string renderNowFragment(const SLiveSnapshot& snapshot, const SNowContext& context) {
  std::string out;
  out.reserve(24 * 1024);
  writeBanner(out, snapshot, context);
  writeNewest(out, snapshot, context);
  if (snapshot.hasRecord) writeActive(out, snapshot, context);
  writeNodes(out, snapshot, context);
  if (context.cycles != nullptr && context.cycles->counted) writeCycles(out, *context.cycles);
  if (snapshot.hasRecord) writeDayEvents(out, snapshot);
  return out;
}

std::string renderNowPage(const std::string& nowFragment, const std::string& chartsFragment,
                          const std::string& newestDay, double wallNow) {
  std::string out;
  out.reserve(nowFragment.size() + chartsFragment.size() + 4096);
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"/>"
      "<title>Pipeline stresses now</title>"
      "<link rel=\"stylesheet\" href=\"/view.css\"/></head><body>"
      "<h1>Pipeline stresses now</h1><p class=\"facts\">" +
      (newestDay.empty()
           ? std::string()
           : "<a href=\"/day/" + newestDay + "\">chart page of " + newestDay + "</a> · ") +
      "<a href=\"/api/now\">JSON</a></p>"
      "<noscript><p class=\"banner info\">Script is off: a snapshot of " +
      localDateTimeText(static_cast<std::int64_t>(wallNow)) +
      " that does not update. Reload the page for a newer one.</p></noscript>"
      "<p class=\"banner stale\" id=\"connection\" hidden=\"hidden\">NOT LIVE: the connection "
      "to the view is lost; the values below are old</p>"
      "<div id=\"now\">" +
      nowFragment + "</div><h2>SigmaR, last hour</h2><div id=\"charts\">" + chartsFragment +
      "</div><script src=\"/view.js\"></script></body></html>\n";
  return out;
}
